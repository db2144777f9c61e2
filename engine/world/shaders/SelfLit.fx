// SelfLit: surfaces that carry their own light (sky dome, trees): the base texture
// alone. SelfLitVS / SelfLitPS in the vs_1_1 and vs_2_0 builds.
@common
uniform mat4 g_mViewProj;  // world x view x projection of the atomic
uniform sampler2D g_samBase;
@technique vs_1_1
@pass SelfLitVS
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord0;
out vec2 vBase;
void main() {
    gl_Position = g_mViewProj * vec4(mv2SkinPoint(aPosition), 1.0);
    vBase = aTexCoord0;
}
@fragment
in vec2 vBase;
out vec4 fragColour;
void main() { fragColour = texture(g_samBase, vBase); }
@technique vs_2_0
@pass SelfLitVS
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord0;
out vec2 vBase;
void main() {
    gl_Position = g_mViewProj * vec4(mv2SkinPoint(aPosition), 1.0);
    vBase = aTexCoord0;
}
@fragment
in vec2 vBase;
out vec4 fragColour;
void main() { fragColour = texture(g_samBase, vBase); }
