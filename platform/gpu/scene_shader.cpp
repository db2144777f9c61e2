/*
 * Holds the GLSL for scene drawing and the code that builds and feeds its programs. The variant's
 * bits become #defines ahead of one shared pair of sources, and ScenePrograms builds a variant
 * when it is first asked for. For a draw the caller runs setView, setLights and draw in that
 * order; they remember what the program was last sent and upload only what changed. The object's
 * rows and the part's values travel as one array of twelve vec4s, so the packing here has to match
 * the indices the vertex shader reads.
 */
#include "platform/gpu/scene_shader.h"

#include "platform/gpu/gl.h"

namespace mv2::gpu {
namespace {

// uDraw: [0..2] the model matrix's rows, [3..5] the normal matrix's rows, then the part:
// [6] colour, [7] and [8] the UV rows, [9] ambient, diffuse, lit, prelit, [10] base
// layer, textured, lightmap layer, lightmapped, [11] dual source factor, dual
// destination factor, dual on the second UV set, environment coefficient.
const char* const kVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV0;
layout(location = 3) in vec2 aUV1;
layout(location = 4) in vec4 aColour;
uniform mat4 uWorldToClip;
uniform mat4 uWorldToView;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDirection[4];
uniform vec3 uLightColour[4];
// One upload a draw: the model matrix's rows, the normal matrix's rows, the part.
uniform vec4 uDraw[12];
#define uPart(i) uDraw[6 + (i)]
out vec2 vUV0;
out vec2 vUV1;
out vec4 vColour;
flat out vec4 vLayers;
#ifdef MV2_DUAL
flat out vec2 vDualBlend;
out vec2 vDualUV;
#endif
#ifdef MV2_ENV
out vec2 vEnvUV;
#endif
#if defined(MV2_ENV) || defined(MV2_NORMAL_MAP)
flat out float vEnvCoefficient;
#endif
#ifdef MV2_NORMAL_MAP
out vec3 vWorld;
out vec3 vNormal;
out vec4 vPrelight;
flat out vec4 vSurface;
flat out vec4 vMaterial;
#endif
void main() {
    vec4 model = vec4(mv2SkinPoint(aPosition), 1.0);
    vec4 world = vec4(dot(uDraw[0], model), dot(uDraw[1], model), dot(uDraw[2], model), 1.0);
    vec3 skinned = mv2SkinVector(aNormal);
    vec3 n = normalize(vec3(dot(uDraw[3].xyz, skinned), dot(uDraw[4].xyz, skinned), dot(uDraw[5].xyz, skinned)));
    vec4 surface = uPart(3);
    // Lit by vertex: prelight colours, then the ambient and directional lights scaled
    // by the surface's ambient and diffuse responses.
    vec3 light = surface.w > 0.5 ? aColour.rgb : vec3(0.0);
    if (surface.z > 0.5) {
        light += uAmbient * surface.x;
        for (int i = 0; i < uLightCount; ++i)
            light += uLightColour[i] * (max(dot(n, -uLightDirection[i]), 0.0) * surface.y);
    } else if (surface.w < 0.5) {
        light = vec3(1.0);
    }
    vColour = vec4(min(light, vec3(1.0)), surface.w > 0.5 ? aColour.a : 1.0) * uPart(0);
    vec3 uv = vec3(aUV0, 1.0);
    vUV0 = vec2(dot(uPart(1).xyz, uv), dot(uPart(2).xyz, uv));
    vUV1 = aUV1;
    vLayers = uPart(4);
#ifdef MV2_DUAL
    vDualBlend = uPart(5).xy;
    vDualUV = uPart(5).z > 0.5 ? aUV1 : aUV0;
#endif
#ifdef MV2_ENV
    vEnvUV = normalize(mat3(uWorldToView) * n).xy * 0.5 + 0.5;
#endif
#if defined(MV2_ENV) || defined(MV2_NORMAL_MAP)
    vEnvCoefficient = uPart(5).w;
#endif
#ifdef MV2_NORMAL_MAP
    vWorld = world.xyz;
    vNormal = n;
    vPrelight = surface.w > 0.5 ? aColour : vec4(0.0, 0.0, 0.0, 1.0);
    vSurface = surface;
    vMaterial = uPart(0);
#endif
    gl_Position = uWorldToClip * world;
}
)";

// The colour is built in a fixed order: light and material, base texture, dual texture, lightmap,
// then reflections, which are added last so that the lightmap does not darken them. The dual blend
// therefore sees the lit, textured colour as its destination: with factors 5 and 6, a dual texel
// of 0.8 with alpha 0.25 over 0.4 gives 0.8 x 0.25 + 0.4 x 0.75 = 0.5. With a normal map the light
// is worked out afresh for each fragment, because vColour was lit with the vertex normal.
const char* const kFragment = R"(
in vec2 vUV0;
in vec2 vUV1;
in vec4 vColour;
flat in vec4 vLayers;
#ifdef MV2_PLAIN_BASE
uniform sampler2D uBase;
#else
uniform sampler2DArray uBase;
#endif
uniform sampler2DArray uLightmap;
#ifdef MV2_DUAL
flat in vec2 vDualBlend;
in vec2 vDualUV;
uniform sampler2D uDual;
// A Direct3D blend factor, the dual texture being the source and the drawing so far the destination.
vec4 factor(float code, vec4 s, vec4 d) {
    int c = int(code + 0.5);
    if (c == 1) return vec4(0.0);
    if (c == 3) return s;
    if (c == 4) return 1.0 - s;
    if (c == 5) return vec4(s.a);
    if (c == 6) return vec4(1.0 - s.a);
    if (c == 7) return vec4(d.a);
    if (c == 8) return vec4(1.0 - d.a);
    if (c == 9) return d;
    if (c == 10) return 1.0 - d;
    if (c == 11) return vec4(vec3(min(s.a, 1.0 - d.a)), 1.0);
    return vec4(1.0);
}
#endif
#ifdef MV2_ENV
in vec2 vEnvUV;
uniform sampler2D uEnvironment;
#endif
#if defined(MV2_ENV) || defined(MV2_NORMAL_MAP)
flat in float vEnvCoefficient;
#endif
#ifdef MV2_NORMAL_MAP
in vec3 vWorld;
in vec3 vNormal;
in vec4 vPrelight;
flat in vec4 vSurface;
flat in vec4 vMaterial;
uniform sampler2D uNormalMap;
uniform sampler2D uNormalEnvironment;
uniform float uNormalEnvironmentOn;
uniform mat3 uFragmentWorldToView;
uniform vec3 uFragmentAmbient;
uniform int uFragmentLightCount;
uniform vec3 uFragmentLightDirection[4];
uniform vec3 uFragmentLightColour[4];
// The normal map's normal in world space, on a tangent frame taken from how the
// position and texture coordinates change across the picture (the geometry carries
// no tangents). Rasters keep their top row first, which mirrors the picture's y: the
// frame is turned back.
vec3 mappedNormal() {
    vec3 n = normalize(vNormal);
    vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
    vec2 duv1 = dFdx(vUV0), duv2 = dFdy(vUV0);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = -(dp2perp * duv1.x + dp1perp * duv2.x);
    vec3 b = -(dp2perp * duv1.y + dp1perp * duv2.y);
    float size = max(dot(t, t), dot(b, b));
    if (size <= 0.0) return n;
    vec3 m = texture(uNormalMap, vUV0).xyz * 2.0 - 1.0;
    return normalize(mat3(t * inversesqrt(size), b * inversesqrt(size), n) * m);
}
#endif
out vec4 fragColour;
void main() {
#ifdef MV2_PLAIN_BASE
    vec4 base = texture(uBase, vUV0);
#else
    vec4 base = texture(uBase, vec3(vUV0, vLayers.x));
#endif
    vec4 colour = vColour;
#ifdef MV2_NORMAL_MAP
    vec3 n = mappedNormal();
    vec3 light = vPrelight.rgb;
    if (vSurface.z > 0.5) {
        light += uFragmentAmbient * vSurface.x;
        for (int i = 0; i < uFragmentLightCount; ++i)
            light += uFragmentLightColour[i] * (max(dot(n, -uFragmentLightDirection[i]), 0.0) * vSurface.y);
    } else if (vSurface.w < 0.5) {
        light = vec3(1.0);
    }
    colour = vec4(min(light, vec3(1.0)), vPrelight.a) * vMaterial;
#endif
    colour *= mix(vec4(1.0), base, vLayers.y);
#ifdef MV2_DUAL
    vec4 dual = texture(uDual, vDualUV);
    colour = dual * factor(vDualBlend.x, dual, colour) + colour * factor(vDualBlend.y, dual, colour);
#endif
    colour.rgb *= mix(vec3(1.0), texture(uLightmap, vec3(vUV1, vLayers.z)).rgb, vLayers.w);
#ifdef MV2_ENV
    colour.rgb += texture(uEnvironment, vEnvUV).rgb * vEnvCoefficient;
#endif
#ifdef MV2_NORMAL_MAP
    vec2 reflected = normalize(uFragmentWorldToView * n).xy * 0.5 + 0.5;
    colour.rgb += texture(uNormalEnvironment, reflected).rgb * (vEnvCoefficient * uNormalEnvironmentOn);
#endif
    fragColour = colour;
}
)";

// GLSL wants #version ahead of all other code, so it is written here, before the defines, and the
// shared sources carry none. Both stages get the same head, which keeps the outputs of one and the
// inputs of the other in step.
std::string defines(unsigned variant) {
    std::string text = "#version 330 core\n";
    if (variant & scene_variant::PlainBase) text += "#define MV2_PLAIN_BASE 1\n";
    if (variant & scene_variant::DualTexture) text += "#define MV2_DUAL 1\n";
    if (variant & scene_variant::EnvironmentMap) text += "#define MV2_ENV 1\n";
    if (variant & scene_variant::NormalMap) text += "#define MV2_NORMAL_MAP 1\n";
    return text;
}

// Leaves out the translation, since the matrix is used to turn a normal, which has no position.
// The first index runs fastest.
std::array<float, 9> upper3x3(const Mat4& m) {
    return {m.at(0, 0), m.at(1, 0), m.at(2, 0), m.at(0, 1), m.at(1, 1), m.at(2, 1), m.at(0, 2), m.at(1, 2), m.at(2, 2)};
}

}  // namespace

// Lays the part out as the six vec4s that the shader reads as uPart(0) to uPart(5). For example,
// baseLayer is element 16, the first of the fifth vec4, which is uPart(4).x or uDraw[10].x.
// Switches become 1 or 0, which the shader tests against 0.5 or uses as a blend weight. The two
// zeros pad the UV rows, of which only xyz is read.
std::array<float, 24> ScenePart::packed() const {
    return {colour[0],
            colour[1],
            colour[2],
            colour[3],
            uvU[0],
            uvU[1],
            uvU[2],
            0,
            uvV[0],
            uvV[1],
            uvV[2],
            0,
            ambient,
            diffuse,
            lit ? 1.0f : 0.0f,
            prelit ? 1.0f : 0.0f,
            baseLayer,
            textured ? 1.0f : 0.0f,
            lightmapLayer,
            lightmapped ? 1.0f : 0.0f,
            static_cast<float>(dualSource),
            static_cast<float>(dualDest),
            dualOnSecondSet ? 1.0f : 0.0f,
            envCoefficient};
}

// Fills the first six vec4s of uDraw. The fourth element of each model row holds the position, so
// three dot products place a point. Normals get their own matrix because under uneven scaling the
// model matrix would tilt them off the surface; their rows end in an unused 0.
std::array<float, 24> objectRows(const scene::Matrix& m) {
    // The model matrix's rows (a scene matrix acts on row vectors), then the normal
    // matrix's (column-major from normalMatrix: row r is elements r, r + 3, r + 6).
    const auto n = normalMatrix(m);
    return {m.right.x, m.up.x, m.at.x, m.pos.x, m.right.y, m.up.y, m.at.y, m.pos.y, m.right.z, m.up.z, m.at.z, m.pos.z,
            n[0],      n[3],   n[6],   0,       n[1],      n[4],   n[7],   0,       n[2],      n[5],   n[8],   0};
}

std::unique_ptr<SceneProgram> SceneProgram::create(unsigned variant, std::string* error) {
    const std::string head = defines(variant);
    auto program = ShaderProgram::create(head + kVertex, head + kFragment, error);
    if (!program) return nullptr;
    // A sampler's unit is part of the program's state in GL, so setting it once is enough and a
    // draw only has to bind textures to the units. The list is the same for each variant, although
    // uDual, for one, is declared only under its own define.
    program->set("uBase", scene_unit::Base);
    program->set("uLightmap", scene_unit::Lightmap);
    program->set("uDual", scene_unit::Dual);
    program->set("uEnvironment", scene_unit::Environment);
    program->set("uNormalMap", scene_unit::NormalMap);
    program->set("uNormalEnvironment", scene_unit::NormalEnvironment);
    return std::unique_ptr<SceneProgram>(new SceneProgram(variant, std::move(program)));
}

// Looks up the uniform locations once, so that uploads need no search by name. A uniform that the
// variant does not use has a negative location, which setView and setLights test for where the
// variant matters.
SceneProgram::SceneProgram(unsigned variant, std::unique_ptr<ShaderProgram> program)
    : variant_(variant), program_(std::move(program)) {
    // Reached through the member, because the parameter has been moved from by now.
    const ShaderProgram& p = *program_;
    worldToClipAt_ = p.location("uWorldToClip");
    worldToViewAt_ = p.location("uWorldToView");
    drawAt_ = p.location("uDraw");
    ambientAt_ = p.location("uAmbient");
    lightCountAt_ = p.location("uLightCount");
    directionsAt_ = p.location("uLightDirection");
    coloursAt_ = p.location("uLightColour");
    fragmentAmbientAt_ = p.location("uFragmentAmbient");
    fragmentCountAt_ = p.location("uFragmentLightCount");
    fragmentDirectionsAt_ = p.location("uFragmentLightDirection");
    fragmentColoursAt_ = p.location("uFragmentLightColour");
}

void SceneProgram::use() { program_->use(); }

// Compares each matrix with the one last sent to this same program. The memory is kept per program
// because GL uniforms are too: after a switch to another variant and back, the earlier values
// still stand.
void SceneProgram::setView(const Mat4& worldToClip, const Mat4& worldToView) {
    // Needed even when both matrices are unchanged: setLights and draw return early without making
    // the program current, and the triangles that follow must be drawn with it.
    use();
    if (!viewKnown_ || worldToClip.m != worldToClip_.m)
        glUniformMatrix4fv(worldToClipAt_, 1, GL_FALSE, worldToClip.m.data());
    if (!viewKnown_ || worldToView.m != worldToView_.m) {
        if (worldToViewAt_ >= 0) glUniformMatrix4fv(worldToViewAt_, 1, GL_FALSE, worldToView.m.data());
        // The fragment stage has a matrix of its own under another name, which only the normal-map
        // variant declares.
        program_->set("uFragmentWorldToView", upper3x3(worldToView));
    }
    worldToClip_ = worldToClip, worldToView_ = worldToView;
    viewKnown_ = true;
}

void SceneProgram::setLights(const SceneLights& l) {
    // The known flag matters on the first call, when the lights could equal the stored defaults
    // although nothing has been sent.
    if (lightsKnown_ && l == lights_) return;
    use();
    glUniform3fv(ambientAt_, 1, l.ambient.data());
    glUniform1i(lightCountAt_, l.count);
    // Whole arrays are sent whatever the count, and the shader's loop stops at the count. The GLSL
    // arrays have four elements, so kMaxDirectionalLights has to agree with that.
    glUniform3fv(directionsAt_, kMaxDirectionalLights, l.directions.data());
    glUniform3fv(coloursAt_, kMaxDirectionalLights, l.colours.data());
    // Only the normal-map variant lights in the fragment stage. The location of its light count
    // stands for the whole group.
    if (fragmentCountAt_ >= 0) {
        glUniform3fv(fragmentAmbientAt_, 1, l.ambient.data());
        glUniform1i(fragmentCountAt_, l.count);
        glUniform3fv(fragmentDirectionsAt_, kMaxDirectionalLights, l.directions.data());
        glUniform3fv(fragmentColoursAt_, kMaxDirectionalLights, l.colours.data());
    }
    lights_ = l;
    lightsKnown_ = true;
}

// Joins the object's 24 floats (uDraw[0] to uDraw[5]) and the part's 24 (uDraw[6] to uDraw[11])
// into one upload. Nothing is drawn here: the caller issues the triangles afterwards.
void SceneProgram::draw(const std::array<float, 24>& object, const ScenePart& part) {
    std::array<float, 48> values;
    std::copy(object.begin(), object.end(), values.begin());
    const auto packed = part.packed();
    std::copy(packed.begin(), packed.end(), values.begin() + 24);
    // Consecutive parts with the same placement and the same material values need no upload. A
    // change in a single float sends all twelve vec4s again.
    if (drawKnown_ && values == draw_) return;
    use();
    glUniform4fv(drawAt_, 12, values.data());
    draw_ = values;
    drawKnown_ = true;
}

void SceneProgram::setNormalEnvironment(bool on) {
    if (normalEnvironment_ == static_cast<int>(on)) return;
    // A float rather than a bool, because the shader multiplies the reflection by it: 0 removes
    // the term without a branch.
    program_->set("uNormalEnvironmentOn", on ? 1.0f : 0.0f);
    normalEnvironment_ = on;
}

SceneProgram* ScenePrograms::get(unsigned variant, std::string* error) {
    auto& program = programs_[variant];
    // An empty slot means not built yet or failed to build, and either way a build is tried. A
    // variant that cannot be built thus returns null and is tried again at the next request. The
    // program stays owned by the collection, so callers must not delete it.
    if (!program) program = SceneProgram::create(variant, error);
    return program.get();
}

}  // namespace mv2::gpu
