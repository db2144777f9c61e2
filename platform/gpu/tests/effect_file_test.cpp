/*
 * Checks the path from effect text to pixels, and the Direct3D-style helpers that go with it. Text
 * is written to a temporary file, read into an effect, and drawn on a quad through a render
 * callback, whose centre pixel shows which technique and parameter values took hold. Other tests
 * hold the parser to exact messages and output, and the matrix builders to points worked out by
 * hand; those two need no device.
 */
#include "platform/gpu/effect_file.h"
#include "platform/gpu/d3dx.h"
#include "platform/gpu/tests/gpu_fixture.h"

#include "platform/scene/clump.h"
#include "testing/temp_data_root.h"

#include <cmath>
#include <fstream>

namespace mv2::gpu {
namespace {
using namespace mv2::scene;
using testing::expectPixel;

// The depth effect the water reads, in our effect text: two techniques sharing
// their parameters through @common.
const char* const kDepthEffect = R"(// depth of the water bed
@common
uniform mat4 matWorldViewProject;
uniform vec4 colour;
@technique renderDepth
@pass p0
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() { fragColour = colour; }
@technique renderInverse
@pass
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() {
#ifdef MV2_FRAGMENT
    fragColour = vec4(1.0 - colour.rgb, 1.0);
#endif
}
)";

// Adds a temporary folder and a camera frame at z = -5, looking at the quad at the origin. The
// frame is a member because cameras made from it keep a pointer to it, so it has to outlive them.
class EffectFileTest : public testing::GpuTest {
protected:
    mv2::testing::TempDataRoot root;
    std::unique_ptr<Frame> cameraFrame = Frame::create();
    void SetUp() override {
        GpuTest::SetUp();
        cameraFrame->translate({0, 0, -5}, CombineOp::Replace);
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the path is handed out for reading.
    std::string writeFile(const std::string& name, const std::string& text) {
        const auto path = root.path() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // Draws the square through the effect and returns the centre pixel.
    std::array<std::uint8_t, 3> drawCentre(Effect& effect, Clump& clump, Camera& camera) {
        Renderer& renderer = device->renderer();
        // Takes over the drawing of the quad's atomic. The callback runs inside renderClump below,
        // and each call of drawCentre replaces it with one for the effect and camera given.
        clump.atomics()[0]->renderCallback = [&](Atomic& atomic) {
            // Direct3D matrices act on row vectors, so the product reads left to right: world,
            // view, projection. toGlClip then gives the form the GL shader takes.
            const D3DMatrix wvp = D3DMatrix::fromScene(atomic.frame()->ltm()) * d3dView(camera) * d3dProjection(camera);
            effect.setMatrix("matWorldViewProject", toGlClip(wvp));
            // When the effect is already begun this is -1, and the loop then draws nothing.
            const int passes = effect.begin();
            for (int pass = 0; pass < passes; ++pass) {
                effect.beginPass(pass);
                // Changes are committed from within the mesh drawing, while the pass is open;
                // outside a pass commitChanges fails.
                renderer.drawAtomicMesh(atomic, [&](const Material*) { effect.commitChanges(); });
                effect.endPass();
            }
            effect.end();
        };
        EXPECT_TRUE(camera.beginUpdate());
        camera.clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer.renderClump(clump);
        camera.endUpdate();
        const auto image = camera.raster->readPixels();
        // This is the centre of a 32 x 32 raster, so the helper expects a camera of that size.
        const std::uint8_t* p = image->pixel(16, 16);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(EffectFileTest, AnEffectFileDrawsWithItsNamedTechniques) {
    std::string error;
    auto effect = readEffectFile(writeFile("depthRendering.fx", kDepthEffect), device->renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    auto clump = testing::quadClump();
    auto camera = makeCamera(32, 32, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    effect->setVector("colour", {0.2f, 0.6f, 1.0f, 1});
    EXPECT_EQ(effect->technique(), "renderDepth");
    // The first technique in the file is current without being chosen. The colour comes out as
    // 0.2, 0.6 and 1.0 times 255: 51, 153, 255.
    EXPECT_EQ(drawCentre(*effect, *clump, *camera), (std::array<std::uint8_t, 3>{51, 153, 255}));
    ASSERT_TRUE(effect->setTechnique("renderInverse"));
    // The colour is not set again: parameter values belong to the effect and survive a change of
    // technique. Inverted they are 0.8, 0.4 and 0, so 204, 102, 0.
    EXPECT_EQ(drawCentre(*effect, *clump, *camera), (std::array<std::uint8_t, 3>{204, 102, 0}));

    EXPECT_FALSE(readEffectFile((root.path() / "missing.fx").string(), device->renderer().textures(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    const std::string broken =
        writeFile("broken.fx", "@technique t\n@pass\n@vertex\nnot glsl\n@fragment\nvoid main(){}\n");
    EXPECT_FALSE(readEffectFile(broken, device->renderer().textures(), &error));
    // A shader that fails to compile is reported with the name of its file.
    EXPECT_NE(error.find("broken.fx"), std::string::npos) << error;
}

// Parameters are known by their declaration in the text, not by what GL keeps after linking. The
// second half walks the begin, beginPass, endPass, end sequence, where a call out of turn fails
// and leaves the state as it was.
TEST_F(EffectFileTest, ParametersAreTheDeclaredOnesAndPassesKeepTheirOrder) {
    // "ambientLight" is a vec3 here, set from a four-component vector as the course
    // renderer does; "depthLimit" is declared but unused, so GL drops it.
    const char* text = R"(@common
uniform mat4 matWorldViewProject;
uniform vec3 ambientLight;
uniform float depthLimit;
@technique vsLighting
@pass
@vertex
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = matWorldViewProject * vec4(aPosition, 1.0); }
@fragment
out vec4 fragColour;
void main() { fragColour = vec4(ambientLight, 1.0); }
)";
    std::string error;
    auto effect = readEffectFile(writeFile("terrain.fx", text), device->renderer().textures(), &error);
    ASSERT_TRUE(effect) << error;
    EXPECT_TRUE(effect->hasParameter("depthLimit"));
    EXPECT_TRUE(effect->setFloat("depthLimit", 0.02f)) << "declared, though no pass uses it";
    EXPECT_FALSE(effect->setFloat("planeYPos", 1)) << "declared nowhere";
    EXPECT_FALSE(effect->hasParameter("planeYPos"));
    EXPECT_TRUE(effect->setVector("ambientLight", {0.2f, 0.6f, 1.0f, 0.5f}));
    // A value of another kind than the declaration fails and keeps nothing.
    EXPECT_FALSE(effect->setMatrix("ambientLight", Mat4{}));
    EXPECT_FALSE(effect->setFloat("matWorldViewProject", 1));
    EXPECT_FALSE(effect->setTexture("depthLimit", scene::TexturePtr{}));
    auto clump = testing::quadClump();
    auto camera = makeCamera(32, 32, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    // The colour set before the refused calls still shows, so the mismatched setMatrix did not
    // disturb it.
    EXPECT_EQ(drawCentre(*effect, *clump, *camera), (std::array<std::uint8_t, 3>{51, 153, 255}));

    EXPECT_FALSE(effect->beginPass(0)) << "not begun";
    EXPECT_FALSE(effect->commitChanges()) << "no pass open";
    ASSERT_EQ(effect->begin(), 1);
    // The refused begin leaves the first one in force, which is why beginPass(0) still succeeds
    // below.
    EXPECT_EQ(effect->begin(), -1) << "begun already";
    // One pass means that 0 is the sole valid index.
    EXPECT_FALSE(effect->beginPass(1));
    EXPECT_TRUE(effect->beginPass(0));
    EXPECT_FALSE(effect->beginPass(0)) << "a pass is open";
    EXPECT_TRUE(effect->commitChanges());
    EXPECT_TRUE(effect->endPass());
    EXPECT_FALSE(effect->endPass());
    EXPECT_TRUE(effect->end());
    EXPECT_FALSE(effect->end());
}

// Faults seen at a line carry its number; those known only once a technique or the whole text is
// complete, such as a missing pass or stage, do not.
TEST(EffectTextTest, MisplacedSectionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"void main() {}\n", "no technique"},
        {"@technique\n", "line 1: a technique needs a name"},
        {"@pass p\n", "line 1: a pass outside a technique"},
        {"@technique t\n@vertex\n", "line 2: a stage outside a pass"},
        {"@technique t\n@pass\n@geometry\n", "line 3: unknown section @geometry"},
        {"@technique t\n", "technique t has no pass"},
        {"@technique t\n@pass\n@vertex\nvoid main() {}\n", "a pass of technique t lacks a vertex or fragment stage"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseEffectText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    const auto ok = parseEffectText("@common\nuniform float a;\n@technique t\n@pass\n@vertex\nV\n@fragment\nF\n");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 1u);
    // The version line comes first because GLSL demands it, then the stage's define, the common
    // text, an empty line and the stage's own text. The define lets shared or stage text use
    // #ifdef, as the inverse technique above does.
    EXPECT_EQ((*ok)[0].passes[0].vertex, "#version 330 core\n#define MV2_VERTEX 1\nuniform float a;\n\nV\n");
    EXPECT_EQ((*ok)[0].passes[0].fragment, "#version 330 core\n#define MV2_FRAGMENT 1\nuniform float a;\n\nF\n");
}

TEST(D3DXTest, BuildersMatchTheirDirect3DCounterparts) {
    // A look down +z from z = -5: a point 5 ahead of the origin is 10 deep.
    const D3DMatrix view = d3dLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    const auto p = view.transform({1, 2, 5, 1});
    EXPECT_NEAR(p[0], 1, 1e-5);
    EXPECT_NEAR(p[1], 2, 1e-5);
    EXPECT_NEAR(p[2], 10, 1e-5);
    // Looking down -x (left-handed, y up): the world's +z is the view's right.
    const auto side = d3dLookAtLH({0, 0, 0}, {-1, 0, 0}, {0, 1, 0}).transform({0, 0, 1, 1});
    EXPECT_NEAR(side[0], 1, 1e-5);
    // 90 degrees: unit scales; depth 0 at near, 1 at far.
    const D3DMatrix proj = d3dPerspectiveFovLH(kPi / 2, 2, 10, 400);
    EXPECT_NEAR(proj.m[1][1], 1, 1e-5);
    EXPECT_NEAR(proj.m[0][0], 0.5f, 1e-5);
    const auto n = proj.transform({0, 0, 10, 1}), f = proj.transform({0, 0, 400, 1});
    // Depth counts after the division by w. At z = 400 both z and w are 400, giving 1; at z = 10
    // the z is 0.
    EXPECT_NEAR(n[2] / n[3], 0, 1e-5);
    EXPECT_NEAR(f[2] / f[3], 1, 1e-5);

    const D3DMatrix shift = D3DMatrix::fromScene(Matrix::translation({0, 3, 0}));
    const auto back = inverse(shift);
    ASSERT_TRUE(back);
    const auto origin = (shift * *back).transform({1, 2, 3, 1});
    EXPECT_NEAR(origin[0], 1, 1e-6);
    EXPECT_NEAR(origin[1], 2, 1e-6);
    // A new matrix is the identity, so clearing two diagonal entries leaves a determinant of zero
    // and no inverse.
    D3DMatrix singular;
    singular.m[3][3] = 0;
    singular.m[2][2] = 0;
    EXPECT_FALSE(inverse(singular));
    // Row vectors keep the translation in the last row, at m[3][1]; transposing moves it to
    // m[1][3].
    EXPECT_EQ(transpose(shift).m[1][3], 3);
    // A world matrix handed to the device moves a point as Direct3D moves it.
    const D3DMatrix turned = shift * d3dLookAtLH({0, 0, 0}, {-1, 0, 0}, {0, 1, 0});
    const Mat4 gl = toGl(turned);
    const std::array<float, 4> point{1, 2, 3, 1};
    const auto expected = turned.transform(point);
    for (int row = 0; row < 4; ++row) {
        float sum = 0;
        // Multiplies as GL does, matrix times column vector, and must agree with Direct3D's row
        // vector times matrix.
        for (int k = 0; k < 4; ++k) sum += gl.at(row, k) * point[k];
        EXPECT_NEAR(sum, expected[row], 1e-5) << row;
    }
    // The plane y <= 0 carried by the shift becomes y <= 3.
    const auto plane = transformPlane({0, -1, 0, 0}, shift);
    ASSERT_TRUE(plane);
    // Evaluates the plane at x = z = 0, positive on the kept side. The moved plane is -y + 3 up to
    // scale: 0 at 3, negative at 4, positive at 2.
    const auto at = [&](float y) { return (*plane)[1] * y + (*plane)[3]; };
    EXPECT_NEAR(at(3), 0, 1e-5);
    EXPECT_LT(at(4), 0);
    EXPECT_GT(at(2), 0);
    EXPECT_FALSE(transformPlane({0, 1, 0, 0}, singular));
}

// Each mode names the winding that is dropped. The quad vanishes under CounterClockwise, so its
// triangles appear counter-clockwise to this camera.
TEST_F(EffectFileTest, Direct3DCullModesDropTheFacesTheViewerSeesThatWay) {
    auto clump = testing::quadClump();
    clump->atomics()[0]->geometry()->flags &= ~geometry_flag::Light;  // unlit: white
    auto camera = makeCamera(32, 32, *cameraFrame);
    camera->setViewWindow(0.5f, 0.5f);
    Renderer& renderer = device->renderer();
    const struct {
        D3DCull mode;
        bool drawn;
    } cases[] = {{D3DCull::None, true}, {D3DCull::Clockwise, true}, {D3DCull::CounterClockwise, false}};
    for (const auto& c : cases) {
        renderer.states.cull = cullFromD3D(c.mode);
        ASSERT_TRUE(camera->beginUpdate());
        camera->clear({0, 0, 0, 255}, clear_flag::Image | clear_flag::Z);
        renderer.renderClump(*clump);
        camera->endUpdate();
        const auto image = camera->raster->readPixels();
        EXPECT_EQ(image->pixel(16, 16)[0] > 128, c.drawn) << static_cast<int>(c.mode);
    }
    renderer.states = {};
}

}  // namespace
}  // namespace mv2::gpu
