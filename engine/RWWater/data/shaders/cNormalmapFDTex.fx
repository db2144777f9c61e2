// Normals of the water by finite differences of its height texture, drawn into the
// normal texture one texel a pixel. A normal (x, y, z) has z up, x along the texture's
// u axis and y along its v axis, and is written as (x, y, z) x 127 + 128 in red, green
// and blue (0..255), alpha full. The map wraps at its edges.
@common
uniform float amplitude;
uniform vec2 upOffset;     // one texel along v
uniform vec2 rightOffset;  // one texel along u
uniform sampler2D defaultTexture;
@sampler defaultTexture MinFilter=Point MagFilter=Point MipFilter=None AddressU=Wrap AddressV=Wrap

#ifdef MV2_VERTEX
layout(location = 2) in vec2 aUV0;
out vec2 vUV;
// The quad's texture coordinates are its place in the picture (v 0 the top row).
void quad() {
    vUV = aUV0;
    gl_Position = vec4(aUV0 * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef MV2_FRAGMENT
in vec2 vUV;
out vec4 fragColour;
float h(vec2 offset) { return textureLod(defaultTexture, vUV + offset, 0.0).r * amplitude; }
void writeNormal(float dc, float dr) {
    vec3 n = normalize(vec3(-dc, -dr, 1.0));
    fragColour = vec4((n * 127.0 + 128.0) / 255.0, 1.0);
}
#endif

@technique forwardDifference
@pass p0
@state ZEnable=false ZWriteEnable=false CullMode=None AlphaBlendEnable=false
@vertex
void main() { quad(); }
@fragment
void main() { writeNormal(h(rightOffset) - h(vec2(0.0)), h(upOffset) - h(vec2(0.0))); }

@technique centeredDifference
@pass p0
@state ZEnable=false ZWriteEnable=false CullMode=None AlphaBlendEnable=false
@vertex
void main() { quad(); }
@fragment
void main() {
    vec2 u = upOffset, r = rightOffset;
    float dr = (2.0 * h(u) + h(u + r) + h(u - r)) / 4.0 - (2.0 * h(-u) + h(-u + r) + h(-u - r)) / 4.0;
    float dc = (2.0 * h(r) + h(r - u) + h(r + u)) / 4.0 - (2.0 * h(-r) + h(-r - u) + h(-r + u)) / 4.0;
    writeNormal(dc, dr);
}
