// The silhouette of a model in a projected shadow's raster: black wherever the model
// covers the raster, cut out by its texture's alpha (leaves, fences).
@common
uniform mat4 matWorldViewProject;
uniform sampler2D g_samBase;
@technique silhouette
@pass p0
@vertex
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord0;
out vec2 vBase;
void main() {
    gl_Position = matWorldViewProject * vec4(mv2SkinPoint(aPosition), 1.0);
    vBase = aTexCoord0;
}
@fragment
in vec2 vBase;
out vec4 fragColour;
void main() {
    if (texture(g_samBase, vBase).a < 100.0 / 255.0) discard;
    fragColour = vec4(0.0, 0.0, 0.0, 1.0);
}
