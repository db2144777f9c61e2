#include "platform/gpu/scene_shader.h"

namespace mv2::gpu {

const char* const kSceneVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV0;
layout(location = 3) in vec2 aUV1;
layout(location = 4) in vec4 aColour;
uniform mat4 uWorldToClip;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat3 uUVTransform;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV0;
out vec2 vUV1;
out vec4 vColour;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUV0 = (uUVTransform * vec3(aUV0, 1.0)).xy;
    vUV1 = aUV1;
    vColour = aColour;
    gl_Position = uWorldToClip * world;
}
)";

const char* const kSceneFragmentShader = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV0;
in vec2 vUV1;
in vec4 vColour;
uniform vec4 uMaterial;
uniform int uTextured;
uniform sampler2D uTexture;
uniform int uLightmapped;
uniform sampler2D uLightmap;
uniform int uLit;
uniform int uPrelit;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDirection[4];
uniform vec3 uLightColour[4];
uniform float uAlphaReference;
uniform int uClip;
uniform vec4 uClipPlane;
out vec4 fragColour;
void main() {
    if (uClip == 1 && dot(vec4(vWorld, 1.0), uClipPlane) < 0.0) discard;
    vec3 light = vec3(0.0);
    if (uPrelit == 1) light += vColour.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        light += uAmbient;
        for (int i = 0; i < uLightCount; ++i) light += uLightColour[i] * max(dot(n, -uLightDirection[i]), 0.0);
    }
    if (uLit == 0 && uPrelit == 0) light = vec3(1.0);
    vec4 colour = vec4(min(light, vec3(1.0)), uPrelit == 1 ? vColour.a : 1.0) * uMaterial;
    if (uTextured == 1) colour *= texture(uTexture, vUV0);
    if (uLightmapped == 1) colour.rgb *= texture(uLightmap, vUV1).rgb;
    if (colour.a * 255.0 < uAlphaReference) discard;
    fragColour = colour;
}
)";

}  // namespace mv2::gpu
