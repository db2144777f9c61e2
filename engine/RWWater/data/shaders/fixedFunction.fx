// The fixed-function water's texture stages as an effect. The CPU writes per vertex the
// second texture coordinates (the vertex moved along its normal) and the colour, whose
// alpha weighs reflection against refraction. "textureMatrix" is the stages' projected
// texture transform (view x projection x remap, on three components, divided by the
// third). The techniques stand for the three stage set-ups:
//  - reflectionAndRefraction: stage 0 takes the refraction texture's colour and alpha,
//    stage 1 blends the reflection texture over it by the vertex alpha and takes the
//    reflection texture's alpha;
//  - reflectionOnly: the reflection texture's colour with the vertex alpha;
//  - diffuseOnly: the vertex colour and alpha, no texture.
// Blending by source alpha over the scene, both samplers clamped, no lighting.
@common
uniform mat4 matWorldViewProject;
uniform mat4 textureMatrix;
uniform sampler2D reflectionTexture;
uniform sampler2D refractionTexture;
@sampler reflectionTexture AddressU=Clamp AddressV=Clamp
@sampler refractionTexture AddressU=Clamp AddressV=Clamp

#ifdef MV2_VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec3 aUV1;
layout(location = 4) in vec4 aColour;
out vec3 vProjected;
out vec4 vColour;
void stagesVertex() {
    vProjected = (textureMatrix * vec4(aUV1, 1.0)).xyz;
    vColour = aColour;
    gl_Position = matWorldViewProject * vec4(aPosition, 1.0);
}
#endif

#ifdef MV2_FRAGMENT
in vec3 vProjected;
in vec4 vColour;
out vec4 fragColour;
vec2 projected() { return vProjected.xy / vProjected.z; }
#endif

@technique reflectionAndRefraction
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { stagesVertex(); }
@fragment
void main() {
    vec4 refracted = texture(refractionTexture, projected());
    vec4 reflected = texture(reflectionTexture, projected());
    fragColour = vec4(mix(refracted.rgb, reflected.rgb, vColour.a), reflected.a);
}

@technique reflectionOnly
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { stagesVertex(); }
@fragment
void main() { fragColour = vec4(texture(reflectionTexture, projected()).rgb, vColour.a); }

@technique diffuseOnly
@pass p0
@state AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
@vertex
void main() { stagesVertex(); }
@fragment
void main() { fragColour = vColour; }
