// How near the scene lies below the water plane, for the shore effects: 1 at the plane,
// falling to 0 at the depth limit ("depthLimit" holds 1 / limit), in every channel. A
// target cleared to 0 is deep water everywhere: no shore.
@common
uniform mat4 matWorldViewProject;
uniform mat4 matWorld;
uniform float planeYPos;
uniform float depthLimit;

@technique renderDepth
@pass p0
@vertex
layout(location = 0) in vec3 aPosition;
out float vHeight;
void main() {
    vHeight = (matWorld * vec4(aPosition, 1.0)).y;
    gl_Position = matWorldViewProject * vec4(aPosition, 1.0);
}
@fragment
in float vHeight;
out vec4 fragColour;
void main() {
    float shore = 1.0 - clamp((planeYPos - vHeight) * depthLimit, 0.0, 1.0);
    fragColour = vec4(shore, shore, shore, 1.0);
}
