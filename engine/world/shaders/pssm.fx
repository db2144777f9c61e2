// Parallel-split shadow maps: VS_Shadowed lights an atomic from the sun direction and
// projects the shadow map onto it. The map holds how much of the light reaches each
// texel (white: all of it); the pixel stage darkens the vertex lighting by it.
@common
uniform mat4 g_mViewProj;   // world x view x projection of the atomic (the split's depth range)
uniform mat4 g_mShadowMap;  // world to shadow-map texture space: light view x light projection x texture scale
uniform vec4 g_vLightDir;   // from the light toward the course centre
uniform vec4 g_vLightColor; // (0.7, 0.7, 0.7, 1)
uniform sampler2D g_samShadowMap;
@technique VS_Shadowed
@pass p0
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord0;
out vec4 vDiffuse;
out vec4 vShadowCoordinates;
out float vSecondU;
void main() {
    vec4 position = vec4(mv2SkinPoint(aPosition), 1.0);
    vec3 normal = mv2SkinVector(aNormal);
    gl_Position = g_mViewProj * position;
    vDiffuse = vec4(clamp(dot(normal, -g_vLightDir.xyz), 0.0, 1.0) * g_vLightColor.rgb, 1.0);
    vShadowCoordinates = g_mShadowMap * position;
    vSecondU = clamp(aTexCoord0.x + 0.5, 0.0, 1.0);
}
@fragment
in vec4 vDiffuse;
in vec4 vShadowCoordinates;
in float vSecondU;
out vec4 fragColour;
void main() {
    // Behind the light, or outside the map, nothing is cast.
    float light = 1.0;
    if (vShadowCoordinates.w > 0.0) {
        vec2 uv = vShadowCoordinates.xy / vShadowCoordinates.w;
        if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))))
            light = texture(g_samShadowMap, uv).r;
    }
    fragColour = vec4(vDiffuse.rgb * light, vDiffuse.a);
}
