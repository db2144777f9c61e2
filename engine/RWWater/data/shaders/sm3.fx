// The shader-model-3 water: a radial grid that travels with the camera ("matWorld" moves
// it under the eye), its texture coordinates taken from where each vertex stands in the
// world so that the waves stay put while the grid moves. With vertex fetch the heightmap
// lifts the vertices ("extrudeFactor", fading out at "heightFallofDistance"). Shading as
// the shader-model-2 water, with the options switched by "enableFoam",
// "enableSunlightReflection" and "enableDepthData"; "fudge" steepens the normals.
@common
uniform mat4 matWorldViewProject;
uniform mat4 matWorld;
uniform vec3 eyeVector;
uniform float fudge;
uniform float fullReflectionDistance;
uniform float reflectionStrength;
uniform float globalTransparency;
uniform vec3 gridCenterTranslation;
uniform float gridRadius;
uniform vec2 currentUVScale;
uniform vec2 newUVScale;
uniform float heightFallofDistance;
uniform float extrudeFactor;
uniform vec4 reflectionDiffuseColor;
uniform sampler2D precomputedFresnelTexture;
uniform sampler2D normalmapTexture;
uniform sampler2D heightmapTexture;
uniform sampler2D reflectionTexture;
uniform sampler2D refractionTexture;
uniform bool enableFoam;
uniform sampler2D foamTexture;
uniform float foamStartHeight;
uniform float foamScale;
uniform float foamTiling;
uniform float foamDistortion;
uniform float foamTranslation;
uniform float maxFoamDistance;
uniform bool enableSunlightReflection;
uniform float sunlightStrength;
uniform float sunlightArea;
uniform vec3 sunlightPos;
uniform vec3 sunlightColor;
uniform bool enableDepthData;
uniform sampler2D depthTexture;
uniform float shoreTransparency;
uniform float shoreFoamScale;
@sampler precomputedFresnelTexture AddressU=Clamp AddressV=Clamp
@sampler reflectionTexture AddressU=Clamp AddressV=Clamp
@sampler refractionTexture AddressU=Clamp AddressV=Clamp
@sampler depthTexture AddressU=Clamp AddressV=Clamp

#ifdef MV2_VERTEX
layout(location = 0) in vec3 aPosition;
out vec3 vWorld;
out vec4 vClip;
out vec2 vUV;
void waterVertex(bool vertexFetch) {
    vec3 world = (matWorld * vec4(aPosition, 1.0)).xyz;
    vec2 uv = world.xz / (2.0 * gridRadius) * currentUVScale;
    vec3 lift = vec3(0.0);
    if (vertexFetch) {
        vec2 offset = world.xz - gridCenterTranslation.xz;
        float fade = heightFallofDistance > 0.0 ? 1.0 - clamp(dot(offset, offset) /
                                                               (heightFallofDistance * heightFallofDistance), 0.0, 1.0)
                                                 : 0.0;
        lift.y = textureLod(heightmapTexture, uv * newUVScale, 0.0).r * extrudeFactor * fade;
    }
    vWorld = world + lift;
    vUV = uv;
    vClip = matWorldViewProject * vec4(aPosition + lift, 1.0);
    gl_Position = vClip;
}
#endif

#ifdef MV2_FRAGMENT
in vec3 vWorld;
in vec4 vClip;
in vec2 vUV;
out vec4 fragColour;
void waterFragment(bool refraction, bool reflection) {
    vec3 n = normalize(texture(normalmapTexture, vUV).rgb * (255.0 / 127.0) - 128.0 / 127.0);
    vec3 normal = normalize(vec3(n.x, n.z * fudge, n.y));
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
    if (enableSunlightReflection) {
        vec3 toSun = normalize(sunlightPos - vWorld);
        float glint = pow(max(dot(reflect(-view, normal), toSun), 0.0), sunlightArea) * sunlightStrength;
        colour.rgb += glint * sunlightColor;
    }
    if (enableFoam) {
        float crest = clamp((texture(heightmapTexture, vUV).r - foamStartHeight) * foamScale, 0.0, 1.0);
        float near = 1.0 - clamp(maxFoamDistance > 0.0 ? sqrt(d2) / maxFoamDistance : 1.0, 0.0, 1.0);
        float bubbles = texture(foamTexture, vUV * foamTiling + n.xy * foamDistortion + vec2(foamTranslation)).r;
        colour.rgb = mix(colour.rgb, vec3(1.0), crest * near * bubbles);
    }
    float shore = enableDepthData ? texture(depthTexture, plain).r : 0.0;
    colour.a *= mix(1.0, shoreTransparency, shore);
    if (enableDepthData) colour.rgb = mix(colour.rgb, vec3(1.0), clamp(shore * shoreFoamScale, 0.0, 1.0) * 0.5);
    fragColour = colour;
}
#endif

@technique technique_with_vertex_fetch
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(true); }
@fragment
void main() { waterFragment(true, true); }

@technique technique_with_vertex_fetch_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(true); }
@fragment
void main() { waterFragment(false, true); }

@technique technique_with_vertex_fetch_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(true); }
@fragment
void main() { waterFragment(false, false); }

@technique technique_no_vertex_fetch
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(false); }
@fragment
void main() { waterFragment(true, true); }

@technique technique_no_vertex_fetch_noRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(false); }
@fragment
void main() { waterFragment(false, true); }

@technique technique_no_vertex_fetch_noReflection
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { waterVertex(false); }
@fragment
void main() { waterFragment(false, false); }
