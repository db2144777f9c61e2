// The shader-model-1 water: the grid's normals arrive per vertex in the second texture
// coordinates (the map's convention: z up, x along u, y along v). The reflection and
// refraction pictures are looked up where the vertex lands on the screen, moved along
// the normal by "reflectionStrength"; the Fresnel term, raised towards 1 with the
// distance over "fullReflectionDistance" (squared) and lowered by "globalTransparency",
// mixes them. Without a refraction picture the reflection is laid over the scene with
// that weight as its alpha; without a reflection the diffuse colour is.
@common
uniform mat4 matWorldViewProject;
uniform mat4 remapMatrix;
uniform vec3 eyeVector;
uniform float fullReflectionDistance;
uniform float reflectionStrength;
uniform float globalTransparency;
uniform vec4 reflectionDiffuseColor;
uniform sampler2D precomputedFresnelTexture;
uniform sampler2D reflectionTexture;
uniform sampler2D refractionTexture;
uniform sampler2D foamTexture;
uniform sampler2D heightmapTexture;
uniform float foamStartHeight;
uniform float foamScale;
uniform float foamTiling;
uniform float foamDistortion;
uniform float foamTranslation;
uniform float maxFoamDistance;
@sampler precomputedFresnelTexture AddressU=Clamp AddressV=Clamp
@sampler reflectionTexture AddressU=Clamp AddressV=Clamp
@sampler refractionTexture AddressU=Clamp AddressV=Clamp

#ifdef MV2_VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV0;
layout(location = 3) in vec3 aUV1;
out vec3 vWorld;
out vec4 vScreen;
out vec3 vNormal;
out vec2 vUV;
void waterVertex() {
    vec4 clip = matWorldViewProject * vec4(aPosition, 1.0);
    // Direct3D's clip space (y up, depth 0..w), which the remap matrix takes to the
    // pictures' texture coordinates.
    vScreen = remapMatrix * vec4(clip.x, -clip.y, 0.5 * (clip.z + clip.w), clip.w);
    vWorld = aPosition;
    vNormal = aUV1;
    vUV = aUV0;
    gl_Position = clip;
}
#endif

#ifdef MV2_FRAGMENT
in vec3 vWorld;
in vec4 vScreen;
in vec3 vNormal;
in vec2 vUV;
out vec4 fragColour;
void waterFragment(bool refraction, bool reflection, bool foam) {
    // Far patches carry no normal: they lie flat.
    vec3 n = length(vNormal) > 0.0001 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
    vec2 screen = vScreen.xy / vScreen.w + reflectionStrength * n.xy;
    vec3 toEye = eyeVector - vWorld;
    float c = clamp(dot(normalize(toEye), vec3(n.x, n.z, n.y)), 0.0, 1.0);
    float fresnel = texture(precomputedFresnelTexture, vec2(c, 0.5)).r;
    float d2 = dot(toEye.xz, toEye.xz);
    float distant = fullReflectionDistance > 0.0 ? d2 / fullReflectionDistance : 1.0;
    float a = clamp(min(distant + fresnel, 1.0) - globalTransparency, 0.0, 1.0);
    vec4 colour = vec4(reflectionDiffuseColor.rgb, a);
    if (reflection) {
        vec3 reflected = texture(reflectionTexture, screen).rgb;
        colour = refraction ? vec4(mix(texture(refractionTexture, screen).rgb, reflected, a), 1.0) : vec4(reflected, a);
    }
    if (foam) {
        float crest = clamp((texture(heightmapTexture, vUV).r - foamStartHeight) * foamScale, 0.0, 1.0);
        float near = 1.0 - clamp(maxFoamDistance > 0.0 ? d2 / maxFoamDistance : 1.0, 0.0, 1.0);
        float bubbles = texture(foamTexture, vUV * foamTiling + n.xy * foamDistortion + vec2(foamTranslation)).r;
        colour.rgb = mix(colour.rgb, vec3(1.0), crest * near * bubbles);
    }
    fragColour = colour;
}
#endif

@technique Foam_Default_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, true); }

@technique Foam_NoRefraction_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, true); }

@technique Foam_NoReflection_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, true); }

@technique NoFoam_Default_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, false); }

@technique NoFoam_NoRefraction_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, false); }

@technique NoFoam_NoReflection_technique
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, false); }
