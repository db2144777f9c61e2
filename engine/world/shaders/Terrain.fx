// Terrain: the course's lightmapped surfaces, lit by the sun and the ambient light.
// TerrainVS / TerrainPS in two builds: vs_1_1 lights per vertex, vs_2_0 per pixel.
@common
uniform mat4 g_mViewProj;          // world x view x projection of the atomic
uniform mat4 g_mTexTransformation; // rows 0 and 1: (m11, m21, 0, m41), (m12, m22, 0, m42)
uniform vec4 g_vLightDir;          // the sun's direction, in the atomic's own axes
uniform vec4 g_vLightColor;        // red, green, blue of the sun (black in a shadow pass)
uniform vec4 g_vAmbient;           // the ambient level (black in a shadow pass)
uniform float g_fUseLightmap;      // 1: the second texture is a lightmap
uniform float g_fAnimateTexUVs;    // 1: the texture coordinates are transformed
uniform vec4 g_vOffset;            // x, y: the UV transform's translation
uniform sampler2D g_samBase;
uniform sampler2D g_samLightmap;

#ifdef MV2_VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord0;
layout(location = 3) in vec2 aTexCoord1;

vec2 baseCoordinates() {
    if (g_fAnimateTexUVs < 0.5) return aTexCoord0;
    vec4 uv = vec4(aTexCoord0, 0.0, 1.0);
    // The translation comes from g_vOffset, as the rows' fourth entries hold it too.
    return vec2(dot(uv.xyz, g_mTexTransformation[0].xyz), dot(uv.xyz, g_mTexTransformation[1].xyz)) + g_vOffset.xy;
}

float sunTerm(vec3 normal) { return clamp(dot(normalize(normal), -g_vLightDir.xyz), 0.0, 1.0); }
#endif
@technique vs_1_1
@pass TerrainVS
@vertex
out vec2 vBase;
out vec2 vLightmap;
out vec3 vLight;
void main() {
    vec3 normal = mv2SkinVector(aNormal);
    gl_Position = g_mViewProj * vec4(mv2SkinPoint(aPosition), 1.0);
    vBase = baseCoordinates();
    vLightmap = aTexCoord1;
    vLight = clamp(sunTerm(normal) * g_vLightColor.rgb + g_vAmbient.rgb, 0.0, 1.0);
}
@fragment
in vec2 vBase;
in vec2 vLightmap;
in vec3 vLight;
out vec4 fragColour;
void main() {
    vec4 base = texture(g_samBase, vBase);
    vec3 light = vLight;
    if (g_fUseLightmap > 0.5) light *= texture(g_samLightmap, vLightmap).rgb;
    fragColour = vec4(base.rgb * light, base.a);
}
@technique vs_2_0
@pass TerrainVS
@vertex
out vec2 vBase;
out vec2 vLightmap;
out vec3 vNormal;
void main() {
    vNormal = mv2SkinVector(aNormal);
    gl_Position = g_mViewProj * vec4(mv2SkinPoint(aPosition), 1.0);
    vBase = baseCoordinates();
    vLightmap = aTexCoord1;
}
@fragment
in vec2 vBase;
in vec2 vLightmap;
in vec3 vNormal;
out vec4 fragColour;
void main() {
    vec4 base = texture(g_samBase, vBase);
    float sun = length(vNormal) > 0.0 ? clamp(dot(normalize(vNormal), -g_vLightDir.xyz), 0.0, 1.0) : 0.0;
    vec3 light = clamp(sun * g_vLightColor.rgb + g_vAmbient.rgb, 0.0, 1.0);
    if (g_fUseLightmap > 0.5) light *= texture(g_samLightmap, vLightmap).rgb;
    fragColour = vec4(base.rgb * light, base.a);
}
