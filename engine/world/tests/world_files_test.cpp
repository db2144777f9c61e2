/*
 * Tests world and model loading on files that the course generator writes into a temporary folder,
 * so the readers run on bytes from disk. One group builds extra.rw3 records by hand, or takes a
 * generated course, and checks which models end up in the world and in the settings. Another loads
 * a model plain and instanced and compares frames, atomics and skeleton. The last test needs a GL
 * device, counts failure lines in the log and is skipped when no device can be made.
 */
#include "engine/world/world_files.h"

#include "engine/world/tests/device_log_fixture.h"
#include "engine/world/tests/world_fixtures.h"
#include "platform/gpu/device.h"
#include "platform/gpu/renderer.h"
#include "platform/scene/hanim.h"
#include "tools/coursegen/course_blocks.h"
#include "tools/coursegen/course_generator.h"
#include "tools/coursegen/models.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>

namespace mv2::world::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One record of an extra.rw3, byte by byte: 51 bytes of name, then x, y and z.
Bytes record(const std::string& name, float x = 0, float y = 0, float z = 0) {
    // A record is 51 + 3 * 4 = 63 bytes. The buffer starts zeroed, so a shorter name is
    // zero-terminated, while one of 51 letters has no terminator at all.
    Bytes bytes(51, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 51), bytes.begin());
    // The floats go out low byte first whatever the host's byte order: 10.0f is 0x41200000 and is
    // written as 00 00 20 41.
    for (const float v : {x, y, z})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(std::bit_cast<std::uint32_t>(v) >> shift));
    return bytes;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WorldFilesTest : public DeviceLogTest {
protected:
    WorldFilesTest() {
        fs::create_directories(folder());
        // The upper-case extension matches the one LoadExtraClumps appends, which matters where
        // file names are case-sensitive. The 51-letter name gives the full-width record a model to
        // find.
        for (const std::string& name : {std::string("Box"), std::string("Post"), std::string(51, 'A')})
            EXPECT_TRUE(coursegen::boxProp(name, {1, 1, 1})->writeFile((folder() / (name + ".DFF")).string()));
    }
    fs::path folder() const { return tempRoot.path() / "course"; }
    std::string extraFile(const Bytes& bytes) const {
        const fs::path path = folder() / "extra.rw3";
        EXPECT_TRUE(coursegen::writeBytes(path.string(), bytes));
        return path.string();
    }
    // LoadExtraClumps joins folder and model name without adding a separator, so the folder must
    // end in one.
    std::string folderText() const { return folder().string() + "/"; }
};

TEST_F(WorldFilesTest, ExtraFilesPlaceTheModelsOfTheirCompleteRecords) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t size, slots;
        int placed;
    };
    // Sizes are whole records of 63 bytes plus any tail: 130 is 2 * 63 + 4, and 114 is 63 + 51.
    // Slots count the records the reader accepts, and placed counts the models found. Of the four
    // records in the fifth case, the one with NAN takes no slot and Nothing takes one without
    // filling it, hence 3 and 2.
    const Case cases[] = {
        {"two records", record("Box", 10, 2, 5) + record("Post"), 126, 2, 2},
        {"two records and four stray bytes", record("Box", 10, 2, 5) + record("Post") + Bytes(4, 9), 130, 2, 2},
        {"a second record cut after its name", record("Box", 10, 2, 5) + Bytes(51, 'P'), 114, 1, 1},
        {"a name that fills its field", record(std::string(51, 'A')), 63, 1, 1},
        {"a missing model, a place that is not a number",
         record("Nothing") + record("Box", NAN, 0, 0) + record("Post") + record("Box", 10, 2, 5), 252, 3, 2},
        {"no records", Bytes(50, 0), 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.size);
        auto world = scene::World::create();
        _GameStruct settings;
        EXPECT_EQ(LoadExtraClumps(*world, settings, extraFile(c.bytes), folderText()), c.placed);
        ASSERT_EQ(settings.ExtraClumps.size(), c.slots);
        EXPECT_EQ(static_cast<int>(world->clumps().size()), c.placed);
        for (std::size_t i = 0; i < c.slots; ++i)
            EXPECT_EQ(settings.ExtraClumps[i] != nullptr, static_cast<int>(i) < c.placed) << "placed models come first";
        for (const auto& clump : settings.ExtraClumps) {
            if (!clump) continue;
            EXPECT_EQ(clump->world(), world.get());
            const V3d p = clump->frame()->ltm().pos;
            // Records left at the origin have x = 0 and are passed over; the one at (10, 2, 5)
            // must land at (10, 2, -5).
            if (p.x != 0) expectNear(p, {10, 2, -5});  // the file's z runs the other way
        }
    }
}

TEST_F(WorldFilesTest, TheSampleCoursesWorldPlacesItsExtraModelsOnce) {
    coursegen::CourseRequest request;
    request.dataFolder = tempRoot.path();
    const auto course = coursegen::generateCourse(request);
    ASSERT_FALSE(course.courseId.empty());

    // One settings object serves several loads below: the clumps the first load leaves in it are
    // what stop the second from loading them again.
    _GameStruct settings;
    const auto world = LoadWorld(course.world.string(), "", &settings);
    ASSERT_TRUE(world);
    EXPECT_EQ(settings.ExtraClumpCount, 2);
    ASSERT_EQ(world->clumps().size(), 2u);
    const auto extras = coursegen::courseExtraModels();
    for (std::size_t i = 0; i < extras.size(); ++i)
        expectNear(settings.ExtraClumps[i]->frame()->ltm().pos, extras[i].worldPosition);

    const auto sector = LoadWorld(course.world.string(), "", &settings);
    ASSERT_TRUE(sector);
    EXPECT_TRUE(sector->clumps().empty()) << "the extra models were loaded by the first world";
    EXPECT_EQ(settings.ExtraClumps[0]->world(), world.get());

    // Without settings there is nowhere to keep the clumps, so LoadWorld returns the world alone.
    EXPECT_TRUE(LoadWorld(course.world.string(), "", nullptr)->clumps().empty());
    scene::StreamRefusal refusal;
    EXPECT_FALSE(LoadWorld((folder() / "none.bsp").string(), "", &settings, &refusal));
    EXPECT_EQ(refusal.reason, "the file does not open");
    EXPECT_EQ(FolderOfPath("a\\b/c.bsp"), "a\\b/");
    EXPECT_EQ(FolderOfPath("c.bsp"), "");
}

// A clump's frames in depth-first order, by their names.
std::vector<std::string> frameNames(scene::Clump& clump) {
    std::vector<std::string> names;
    for (scene::Frame* f : scene::listFrames(*clump.frame())) {
        // A frame without a name still adds an empty string, so positions in this list match
        // positions in the frame walk.
        const auto* name = f->userData().find("name");
        names.emplace_back(name ? name->firstString() : "");
    }
    return names;
}

TEST_F(WorldFilesTest, AnInstancedCopyHasTheModelsFramesAndAtomics) {
    const std::string path = (folder() / "RoadBike01.dff").string();
    ASSERT_TRUE(coursegen::roadBike("Base")->writeFile(path));
    const auto model = LoadDFF(path, "", false);
    const auto copy = LoadDFF(path, "", true);
    ASSERT_TRUE(model && copy);
    EXPECT_EQ(frameNames(*copy), frameNames(*model));
    const auto modelFrames = scene::listFrames(*model->frame()), copyFrames = scene::listFrames(*copy->frame());
    for (std::size_t i = 0; i < modelFrames.size(); ++i) EXPECT_EQ(copyFrames[i]->matrix(), modelFrames[i]->matrix());
    // Each atomic is added as the walk meets it, and an added atomic goes first.
    const int n = model->numAtomics();
    ASSERT_EQ(copy->numAtomics(), n);
    for (int i = 0; i < n; ++i) {
        const scene::Atomic& c = *copy->atomics()[static_cast<std::size_t>(i)];
        const scene::Atomic& m = *model->atomics()[static_cast<std::size_t>(n - 1 - i)];
        // The two clumps have separate frames, so atomics are matched by the position of their
        // frame in each walk and not by pointer.
        EXPECT_EQ(scene::indexOfFrame(copyFrames, c.frame()), scene::indexOfFrame(modelFrames, m.frame()));
        EXPECT_EQ(c.geometry()->numVertices(), m.geometry()->numVertices());
    }
    EXPECT_FALSE(LoadDFF((folder() / "none.dff").string(), "", true));
}

// The skeleton a model's frames carry, attached to them and posing its skinned atomic,
// as the rider code sets a rider up.
std::shared_ptr<scene::HAnimHierarchy> setUpSkeleton(scene::Clump& clump) {
    // The first frame whose hierarchy attaches wins. The first atomic then shares that hierarchy,
    // so the clump must have at least one atomic by this point.
    for (scene::Frame* f : scene::listFrames(*clump.frame()))
        if (f->hierarchy() && f->hierarchy()->attach(*f)) {
            clump.atomics().front()->hierarchy = f->hierarchy();
            return f->hierarchy();
        }
    return nullptr;
}

TEST_F(WorldFilesTest, AnInstancedSkinnedCopyKeepsASkeletonItsFramesCarry) {
    const std::string path = (folder() / "Rider.dff").string();
    ASSERT_TRUE(coursegen::rider("Skin")->writeFile(path));

    // Straight from the file, the copy's frames carry a skeleton of their own that the
    // rider code can attach to them.
    const auto fresh = LoadDFF(path, "", true);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(setUpSkeleton(*fresh));

    auto model = LoadDFF(path, "", false);
    ASSERT_TRUE(model);
    const auto original = setUpSkeleton(*model);
    ASSERT_TRUE(original);
    // The test's own pointer keeps the old hierarchy alive after the model is gone, so the
    // inequality check below cannot be fooled by a new hierarchy at a reused address.
    const auto copy = InstanceClump(std::move(model), {});  // the model is gone afterwards
    ASSERT_TRUE(copy);
    const auto& skeleton = copy->atomics().front()->hierarchy;
    ASSERT_TRUE(skeleton);
    EXPECT_NE(skeleton, original);
    const auto frames = scene::listFrames(*copy->frame());
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](scene::Frame* f) { return f->hierarchy() == skeleton; }));
    // An index below zero would mean a bone bound to a frame outside the copy, such as one of the
    // destroyed model's.
    for (const scene::HAnimNode& bone : skeleton->nodes())
        EXPECT_GE(scene::indexOfFrame(frames, bone.frame), 0) << "bone " << bone.id << " on the copy's own frames";

    // Playing a clip poses the copy's bone frames, and the skin follows the pose.
    const scene::HAnimNode& spine = skeleton->nodes()[1];
    // Taken by value, because updateMatrices changes the frame this is compared with.
    const scene::Matrix bind = spine.frame->matrix();
    // Clip, then time, then matrices: updateMatrices works from the clip and time set before it,
    // and poseVertices from the matrices it leaves.
    skeleton->setCurrentAnim(coursegen::riderClip(4));
    skeleton->setCurrentTime(0.4f);
    skeleton->updateMatrices();
    EXPECT_NE(spine.frame->matrix(), bind);
    const auto& geometry = *copy->atomics().front()->geometry();
    const auto posed = geometry.skin->poseVertices(geometry.morphTarget.vertices, skeleton->matrices());
    ASSERT_EQ(posed.size(), geometry.morphTarget.vertices.size());
    EXPECT_NE(posed, geometry.morphTarget.vertices);
}

TEST_F(WorldFilesTest, InstancingOnTheDeviceLogsOnlyWhatFails) {
    std::string error;
    const auto device = gpu::Device::createHeadless(&error);
    if (!device) GTEST_SKIP() << "no GL here: " << error;
    const auto renderer = gpu::Renderer::create(&error);
    ASSERT_TRUE(renderer) << error;
    auto frame = scene::Frame::create();
    // The camera is given only a raw pointer to the frame, and locals are destroyed in reverse
    // order, so the frame is declared first to outlive it.
    auto camera = gpu::Camera::create();
    camera->raster = gpu::Raster::create(64, 64, gpu::RasterType::CameraTexture);
    camera->setFrame(frame.get());
    const std::string failure = "RpAtomicInstance() in EI::ClumpInstanceAtomicCB failed!";

    const std::string path = (folder() / "RoadBike01.dff").string();
    ASSERT_TRUE(coursegen::roadBike("Base")->writeFile(path));
    const AtomicInstancer instancer{camera.get(), renderer.get(), true};
    const auto copy = LoadDFF(path, "", true, instancer);
    ASSERT_TRUE(copy);
    EXPECT_EQ(countOf(logText(), failure), 0);

    // An atomic with nothing to draw cannot be prepared: it is logged and still copied.
    auto empty = [] {
        // Each call builds a new clump, because InstanceClump takes ownership of what it is given.
        // The clump's frame is set first, since the atomic borrows it.
        auto clump = scene::Clump::create();
        clump->setFrame(scene::Frame::create());
        auto atomic = scene::Atomic::create(scene::Geometry::create());
        atomic->setFrame(clump->frame());
        clump->addAtomic(std::move(atomic));
        return clump;
    };
    EXPECT_EQ(InstanceClump(empty(), instancer)->numAtomics(), 1);
    // The log is not cleared in between, so the counts are running totals: 0 after the bike, 1
    // after the empty atomic, and still 1 with instancing off.
    EXPECT_EQ(countOf(logText(), failure), 1);
    EXPECT_EQ(InstanceClump(empty(), {camera.get(), renderer.get(), false})->numAtomics(), 1);
    EXPECT_EQ(countOf(logText(), failure), 1) << "with instancing off nothing is tried";
    EXPECT_EQ(gpu::Camera::current(), nullptr) << "every update begun was ended";
}

}  // namespace
}  // namespace mv2::world::testing
