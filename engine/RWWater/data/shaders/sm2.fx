// The shader-model-2 water: normals from the normal-map texture, per pixel (the map's
// convention: (x, y, z) x 127 + 128 with z up, x along u, y along v). The reflection and
// refraction pictures are looked up where the pixel lies on the screen, moved along the
// normal by "reflectionStrength"; the Fresnel term, raised towards 1 with the distance
// over "fullReflectionDistance" (squared) and lowered by "globalTransparency", mixes them.
// Without a refraction picture the reflection is laid over the scene with that weight as
// its alpha; without a reflection the diffuse colour is. Options: a sunlight glint, foam
// on the crests of the heightmap, and the shore from the depth texture (1 at the water
// plane, 0 deep), where the water takes "shoreTransparency" as its alpha and foams by
// "shoreFoamScale".
@common
uniform mat4 matWorldViewProject;
uniform vec3 eyeVector;
uniform float fullReflectionDistance;
uniform float reflectionStrength;
uniform float globalTransparency;
uniform vec4 reflectionDiffuseColor;
uniform sampler2D precomputedFresnelTexture;
uniform sampler2D normalmapTexture;
uniform sampler2D reflectionTexture;
uniform sampler2D refractionTexture;
uniform float sunlightStrength;
uniform float sunlightArea;
uniform vec3 sunlightPos;
uniform vec3 sunlightColor;
uniform sampler2D depthTexture;
uniform float shoreTransparency;
uniform float shoreFoamScale;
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
@sampler depthTexture AddressU=Clamp AddressV=Clamp

#ifdef MV2_VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV0;
out vec3 vWorld;
out vec4 vClip;
out vec2 vUV;
void waterVertex() {
    vec4 clip = matWorldViewProject * vec4(aPosition, 1.0);
    vWorld = aPosition;
    vClip = clip;
    vUV = aUV0;
    gl_Position = clip;
}
#endif

#ifdef MV2_FRAGMENT
in vec3 vWorld;
in vec4 vClip;
in vec2 vUV;
out vec4 fragColour;
void waterFragment(bool refraction, bool reflection, bool sunlight, bool foam, bool depth) {
    vec3 n = normalize(texture(normalmapTexture, vUV).rgb * (255.0 / 127.0) - 128.0 / 127.0);
    vec3 normal = vec3(n.x, n.z, n.y);
    // The pictures keep their top row first, as the screen does.
    vec2 plain = vClip.xy / vClip.w * 0.5 + 0.5;
    vec2 screen = plain + reflectionStrength * n.xy;
    vec3 toEye = eyeVector - vWorld;
    vec3 view = normalize(toEye);
    float c = clamp(dot(view, normal), 0.0, 1.0);
    float fresnel = texture(precomputedFresnelTexture, vec2(c, 0.5)).r;
    float d2 = dot(toEye.xz, toEye.xz);
    float distant = fullReflectionDistance > 0.0 ? d2 / fullReflectionDistance : 1.0;
    float a = clamp(min(distant + fresnel, 1.0) - globalTransparency, 0.0, 1.0);
    vec4 colour = vec4(reflectionDiffuseColor.rgb, a);
    if (reflection) {
        vec3 reflected = texture(reflectionTexture, screen).rgb;
        colour = refraction ? vec4(mix(texture(refractionTexture, screen).rgb, reflected, a), 1.0) : vec4(reflected, a);
    }
    if (sunlight) {
        vec3 toSun = normalize(sunlightPos - vWorld);
        float glint = pow(max(dot(reflect(-view, normal), toSun), 0.0), sunlightArea) * sunlightStrength;
        colour.rgb += glint * sunlightColor;
    }
    if (foam) {
        float crest = clamp((texture(heightmapTexture, vUV).r - foamStartHeight) * foamScale, 0.0, 1.0);
        float near = 1.0 - clamp(maxFoamDistance > 0.0 ? sqrt(d2) / maxFoamDistance : 1.0, 0.0, 1.0);
        float bubbles = texture(foamTexture, vUV * foamTiling + n.xy * foamDistortion + vec2(foamTranslation)).r;
        colour.rgb = mix(colour.rgb, vec3(1.0), crest * near * bubbles);
    }
    if (depth) {
        float shore = texture(depthTexture, plain).r;
        colour.a *= mix(1.0, shoreTransparency, shore);
        colour.rgb = mix(colour.rgb, vec3(1.0), clamp(shore * shoreFoamScale, 0.0, 1.0) * 0.5);
    }
    fragColour = colour;
}
#endif

@technique technique_maxRendering
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, true, true, true); }

@technique technique_maxRendering_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, true, true, true); }

@technique technique_maxRendering_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, true, true, true); }

@technique technique_with_depth_sunlight
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, true, false, true); }

@technique technique_with_depth_sunlight_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, true, false, true); }

@technique technique_with_depth_sunlight_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, true, false, true); }

@technique technique_with_foam_sunlight
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, true, true, false); }

@technique technique_with_foam_sunlight_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, true, true, false); }

@technique technique_with_foam_sunlight_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, true, true, false); }

@technique technique_with_sunlight
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, true, false, false); }

@technique technique_with_sunlight_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, true, false, false); }

@technique technique_with_sunlight_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, true, false, false); }

@technique technique_with_foam_depth
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, false, true, true); }

@technique technique_with_foam_depth_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, false, true, true); }

@technique technique_with_foam_depth_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, false, true, true); }

@technique technique_with_depth
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, false, false, true); }

@technique technique_with_depth_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, false, false, true); }

@technique technique_with_depth_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, false, false, true); }

@technique technique_with_foam
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, false, true, false); }

@technique technique_with_foam_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, false, true, false); }

@technique technique_with_foam_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, false, true, false); }

@technique technique_minRendering
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(true, true, false, false, false); }

@technique technique_minRendering_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, true, false, false, false); }

@technique technique_minRendering_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(); }
@fragment
void main() { waterFragment(false, false, false, false, false); }
