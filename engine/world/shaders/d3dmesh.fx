// d3dmesh: the course world's own terrain effect. The terrain pipeline draws every
// mesh of an atomic with it: the base texture lit by the sun and the course's ambient
// light, times the lightmap when g_fUseLightmap is set; self-lit surfaces (the trees of
// the mirrored water pass) take the base texture alone.
@common
uniform mat4 matWorldViewProject;  // world x view x projection of the atomic (mirrored for the reflection)
uniform float g_fUseLightmap;      // 1: the second texture is a lightmap
uniform float g_fSelfLit;          // 1: no lighting
uniform vec4 gSunLightPos;         // the sun's position, far away over the course
uniform vec3 ambientLight;         // red, green, blue
uniform vec4 materialDiffuse;      // the mesh material's colour, 0..1
uniform sampler2D g_samBase;
uniform sampler2D g_samLightmap;
@technique vsLighting
@pass p0
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord0;
layout(location = 3) in vec2 aTexCoord1;
out vec2 vBase;
out vec2 vLightmap;
out vec3 vLight;
void main() {
    vec3 point = mv2SkinPoint(aPosition);
    gl_Position = matWorldViewProject * vec4(point, 1.0);
    vBase = aTexCoord0;
    vLightmap = aTexCoord1;
    vec3 normal = mv2SkinVector(aNormal);
    float sun = length(normal) > 0.0 ? clamp(dot(normalize(normal), normalize(gSunLightPos.xyz)), 0.0, 1.0) : 1.0;
    vLight = g_fSelfLit > 0.5 ? vec3(1.0) : clamp(vec3(sun) + ambientLight, 0.0, 1.0);
}
@fragment
in vec2 vBase;
in vec2 vLightmap;
in vec3 vLight;
out vec4 fragColour;
void main() {
    vec4 base = texture(g_samBase, vBase) * materialDiffuse;
    vec3 light = vLight;
    if (g_fUseLightmap > 0.5) light *= texture(g_samLightmap, vLightmap).rgb;
    fragColour = vec4(base.rgb * light, base.a);
}
