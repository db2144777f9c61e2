/*
 * Generates whole courses into a temporary data folder and reads the results back through the same
 * scene and ini readers a consumer would use. The tests cover the catalogue text, the world and
 * spline, the bike and rider models with their clips, the other sports, and repeatability and
 * refusal of damaged files. Some readers resolve names through process-wide settings (the image
 * path, the current texture and UV animation dictionaries), so a test sets these before reading
 * and clears them afterwards.
 */
#include "tools/coursegen/course_generator.h"

#include "platform/ini/ini.h"
#include "platform/scene/clump.h"
#include "platform/scene/collision.h"
#include "platform/scene/hanim.h"
#include "platform/scene/spline.h"
#include "platform/scene/stream.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/uv_anim.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mv2::coursegen {
namespace {
using namespace mv2::scene;
namespace fs = std::filesystem;

// Reads in binary mode so that no line-ending translation alters the bytes being compared. A file
// that can't be opened gives an empty vector.
std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CoursegenTest : public mv2::testing::DataRootTest {
protected:
    // Leaves all but the folder at the request's defaults, which the tests expect to yield the
    // bike course BK2-001, "Demo Loop".
    GeneratedCourse generate() {
        CourseRequest request;
        request.dataFolder = tempRoot.path();
        return generateCourse(request);
    }
};

TEST_F(CoursegenTest, CatalogueNamesTheCourseAndItsFiles) {
    // The run course must survive generation untouched, while the bike entry has the id about to
    // be generated and so must be overwritten.
    tempRoot.writeFile("Courses.txt", "[Run Courses]\r\nRN2-001=Track\r\n[Bike Courses]\r\nBK2-001=Old name\r\n");
    const auto course = generate();
    ASSERT_EQ(course.courseId, "BK2-001");
    generate();  // a second run replaces its entries instead of adding more
    const auto ini = ini::IniFile::load(tempRoot.path() / "Courses.txt");
    EXPECT_EQ(ini.getString("Run Courses", "RN2-001", ""), "Track");
    EXPECT_EQ(ini.getString("Bike Courses", "BK2-001", ""), "Demo Loop");
    EXPECT_EQ(ini.keys("Bike Courses").size(), 1u);
    EXPECT_EQ(ini.getString("BK2-001", "BSP", ""), "Courses\\BK2-001\\DemoLoop.bsp");
    EXPECT_EQ(ini.getString("BK2-001", "Spline", ""), "Courses\\BK2-001\\DemoLoop.spl");
    EXPECT_EQ(ini.getInt("BK2-001", "CharStyle", 0), 1);
    // The catalogue holds the length as text, hence a tolerance instead of an exact match.
    EXPECT_NEAR(std::stof(ini.getString("BK2-001", "Length", "0")), course.courseLength, 0.1);
    EXPECT_EQ(ini.getString("CharStyle0001", "VehicleDFF00", ""), "Characters\\RoadBike\\RoadBike01.dff");
    EXPECT_EQ(ini.keys("BK2-001").size(), 13u);
}

TEST_F(CoursegenTest, WorldAndSplineReadBackWithTheExpectedCounts) {
    const auto course = generate();
    // The world's materials and lightmaps refer to textures by name, so the image path and
    // dictionary must be in place before the read. Both are cleared before the first ASSERT, which
    // could otherwise leave the test early with them still set.
    setImagePath((course.courseFolder / "Textures").string());
    auto textures = TexDictionary::create();
    TexDictionary::setCurrent(textures);
    const auto world = World::readFile(course.world.string());
    TexDictionary::setCurrent(nullptr);
    setImagePath("");
    ASSERT_TRUE(world);
    // Four ground sectors come first and the road is last, at index 4; the ray check below relies
    // on that order.
    ASSERT_EQ(world->numSectors(), 5);
    for (int i = 0; i < 4; ++i) {
        // 25 x 25 cells of two triangles each.
        EXPECT_EQ(world->sectors()[i]->triangles.size(), 1250u);
        ASSERT_TRUE(world->sectors()[i]->lightmap);
        EXPECT_TRUE(world->sectors()[i]->lightmap->image());  // LM_0.dds
    }
    ASSERT_EQ(world->materials.size(), 2u);
    EXPECT_TRUE(world->materials[0]->texture->image());  // Grass.png found on the image path
    EXPECT_EQ(world->materials[1]->texture->name(), "Road");

    const auto stored = Spline::readFile(course.spline.string());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), SplineType::Closed);
    // The loader's rule: points 0 .. n - 3 at the first point's height, a closed loop.
    ASSERT_EQ(stored->numControlPoints(), 34);
    // The count of 34 asserted above is what makes this range and the indices 32 and 33 valid.
    std::vector<V3d> points(stored->controlPoints().begin(), stored->controlPoints().end() - 2);
    EXPECT_EQ(stored->controlPoints()[32], points[0]);
    EXPECT_EQ(stored->controlPoints()[33], points[1]);
    // Must be built before the loop below flattens the points, or the ray check would follow the
    // level loop instead of the rolling road.
    const auto riding = Spline::create(SplineType::Closed, points);  // heights kept for the road check below
    for (V3d& p : points) p.y = points.front().y;
    const auto level = Spline::create(SplineType::Closed, points);
    // The generator's length must be that of the level loop, not of the rolling one.
    EXPECT_FLOAT_EQ(level->length(), course.courseLength);
    const auto& spline = riding;

    // Riders following the spline stand on the road, just above the grass.
    for (const float fraction : {0.0f, 0.3f, 0.71f}) {
        const V3d p = *spline->findPosition(SplinePath::Smooth, fraction);
        int roadHits = 0;
        float nearest = 100;
        // A 200-ft vertical segment centred on the spline point, so a surface exactly at that
        // point is hit at t = 0.5. Returning true keeps the search going, as the first triangle
        // reported need not be the nearest.
        forAllIntersections(*world, Line{p + V3d{0, 100, 0}, p - V3d{0, 100, 0}},
                            [&](const CollisionTriangle&, WorldSector& sector, float t) {
                                // Both the update and the count belong to this condition, so
                                // roadHits counts only hits nearer than those before. The starting
                                // value of 100 lies beyond any t on the segment, so the first road
                                // hit is counted.
                                if (sector.index == 4 && t < nearest) nearest = t, ++roadHits;
                                return true;
                            });
        EXPECT_GE(roadHits, 1);
        EXPECT_NEAR(nearest, 0.5f, 0.01f);  // within 2 ft of the spline's height
        const LineHits hits = collectLineHits(*world, {p + V3d{0, 100, 0}, p - V3d{0, 100, 0}});
        // A normal close to straight up shows that the surface faces the rider and slopes only
        // gently.
        EXPECT_GT(hits.nearestNormal.y, 0.9f);
    }
}

TEST_F(CoursegenTest, ModelsAndClipsReadBack) {
    const auto course = generate();
    const auto stem = course.vehicleModel.parent_path();
    // The dictionary has to be current while the bike is read, so that its wheel materials can
    // find their animation by name.
    UVAnimDictionary::setCurrent(
        readFileWith((stem / "RoadBike01.uva").string(), [](Stream& s) { return UVAnimDictionary::streamRead(s); }));
    ASSERT_TRUE(UVAnimDictionary::current());
    const auto bike = Clump::readFile(course.vehicleModel.string());
    UVAnimDictionary::setCurrent(nullptr);
    ASSERT_TRUE(bike);
    EXPECT_EQ(bike->numAtomics(), 5);
    std::vector<std::string> names;
    forEachFrameDepthFirst(*bike->frame(), [&](Frame& f) {
        if (const auto* name = f.userData().find("name")) names.emplace_back(name->firstString());
    });
    for (const char* part : {"Wheel Front Left", "Wheel Rear Left", "Waterbottle"})
        EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
    const Material& wheel = *bike->atomics()[2]->geometry()->materials[0];
    ASSERT_EQ(wheel.uvAnims.size(), 1u);
    EXPECT_EQ(wheel.uvAnims[0]->name(), "spokes");
    // The skeleton hangs below the bike's own frame, which places the bike.
    EXPECT_FALSE(bike->frame()->hierarchy());
    // Finds the first frame in depth-first order that carries a skeleton; it should be a direct
    // child of the bike's frame.
    Frame* bikeBoneFrame = nullptr;
    forEachFrameDepthFirst(*bike->frame(), [&](Frame& f) {
        if (!bikeBoneFrame && f.hierarchy()) bikeBoneFrame = &f;
    });
    ASSERT_TRUE(bikeBoneFrame);
    EXPECT_EQ(bikeBoneFrame->parent(), bike->frame());
    const auto bikeBones = bikeBoneFrame->hierarchy();
    EXPECT_TRUE(bikeBones->attach(*bikeBoneFrame));
    EXPECT_TRUE(Clump::readFile((stem / "RoadBike01Collision.dff").string()));

    const auto rider = Clump::readFile(course.riderModel.string());
    ASSERT_TRUE(rider);
    ASSERT_EQ(rider->numAtomics(), 1);
    const auto& skin = rider->atomics()[0]->geometry()->skin;
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->boneCount, 21);
    const Frame* pelvis = rider->frame()->children()[0].get();
    ASSERT_TRUE(pelvis->hierarchy());
    const auto& bones = pelvis->hierarchy()->nodes();
    ASSERT_EQ(bones.size(), 21u);
    // Only the right hand's id carries the extra million: index 17 has bone number 18 and parent
    // number 17, so its id is 1018017.
    EXPECT_EQ(std::count_if(bones.begin(), bones.end(), [](const HAnimNode& n) { return n.id / 1000000 == 1; }), 1);
    // The head's id is 21020: dividing what is left below a million by 1000 gives bone 21, and the
    // remainder gives parent 20.
    EXPECT_EQ(bones[20].id % 1000000 / 1000, 21);  // the head, at skeleton index 20 ...
    EXPECT_EQ(bones[20].id % 1000, 20);            // ... on the upper neck
    EXPECT_EQ(bones[1].id % 1000, 0) << "a leg hangs on the pelvis, parent number 0";

    // Clips are numbered from 1 with two digits, as in "-01.anm". Each needs one track per bone,
    // or it would not fit the skeleton it plays on.
    for (int n = 1; n <= course.animationClips; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "-%02d.anm", n);
        const auto bikeClip = AnimClip::readFile((stem / "RoadBike01").string() + name);
        const auto riderClip = AnimClip::readFile((stem / "RoadRiderMale").string() + name);
        ASSERT_TRUE(bikeClip && riderClip) << n;
        EXPECT_EQ(bikeClip->numNodes(), bikeBones->numNodes());
        EXPECT_EQ(riderClip->numNodes(), 21);
    }
    EXPECT_TRUE(readImage((stem / "Textures/RoadBike02_Cyan.png").string()));
    EXPECT_TRUE(readImage((stem / "Textures/RoadRiderFemale_Black.png").string()));
}

TEST_F(CoursegenTest, EverySportGetsItsRidersVehiclesAndClips) {
    struct Case {
        int sport;
        const char* id;
        const char* section;
        int charStyle;
        std::vector<const char*> files;  // below Characters/
    };
    const Case cases[] = {
        {0, "BK2-002", "Bike Courses", 1, {"RoadBike/RoadHandlebars.dff", "RoadBike/RoadHandlebars-02.anm"}},
        {1, "RN2-002", "Run Courses", 100, {"Runner/MaleRunner.dff", "Runner/FemaleRunner-14.anm"}},
        {2,
         "RW2-002",
         "Row Courses",
         201,
         {"Boats/RowingShell.dff", "Boats/SurfSki-12.anm", "Boats/PaddlerFemaleCrash.anm",
          "Boats/Textures/X_Class_Rowing_Shell01_Cyan.png", "Boats/Textures/Remvaro_Male_Black_d.png"}},
        {3, "VK2-002", "Velkart Courses", 301, {"Velkart/Velkid-04.anm", "Velkart/Textures/Velkid.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The course number 2 becomes the "-002" of the id. The cases share one data folder, so
        // each adds to the catalogue left by the one before.
        const auto course = generateCourse({tempRoot.path(), 2, "Track", c.sport});
        ASSERT_EQ(course.courseId, c.id);
        const auto ini = ini::IniFile::load(tempRoot.path() / "Courses.txt");
        EXPECT_EQ(ini.getString(c.section, c.id, ""), "Track");
        EXPECT_EQ(ini.getInt(c.id, "CharStyle", 0), c.charStyle);
        char style[32];
        std::snprintf(style, sizeof style, "CharStyle%04d", c.charStyle);
        const std::string vehicle = ini.getString(style, "VehicleDFF00", "");
        ASSERT_FALSE(vehicle.empty());
        // Drops the 11 characters of the leading "Characters" and its separator, since the path is
        // rebuilt below that folder.
        EXPECT_TRUE(Clump::readFile((tempRoot.path() / "Characters" / vehicle.substr(11)).string()));
        for (const char* file : c.files) EXPECT_TRUE(fs::exists(tempRoot.path() / "Characters" / file)) << file;
        // A course may come without a separate rider model; then only the vehicle and the listed
        // files are checked.
        if (!course.riderModel.empty()) {
            const auto rider = Clump::readFile(course.riderModel.string());
            ASSERT_TRUE(rider);
            EXPECT_EQ(rider->atomics()[0]->geometry()->skin->boneCount, 21);
        }
    }
    // The pedal car's four wheels and steering wheel are found by name.
    const auto car = Clump::readFile((tempRoot.path() / "Characters/Velkart/Velkart.dff").string());
    ASSERT_TRUE(car);
    int parts = 0;
    forEachFrameDepthFirst(*car->frame(), [&](Frame& f) {
        // "Wheel " with its trailing space matches the road wheels by prefix, while "Steering
        // Wheel" is compared whole, so a frame counts at most once.
        if (const auto* name = f.userData().find("name"))
            parts += name->firstString().starts_with("Wheel ") || name->firstString() == "Steering Wheel";
    });
    EXPECT_EQ(parts, 5);
}

TEST_F(CoursegenTest, SameRequestSameBytesAndDamageIsRefused) {
    const auto first = generate();
    // The bytes are taken before the second run, which writes the same course again.
    const auto worldBytes = fileBytes(first.world);
    const auto riderBytes = fileBytes(first.riderModel);
    const auto second = generate();
    EXPECT_EQ(fileBytes(second.world), worldBytes);
    EXPECT_EQ(fileBytes(second.riderModel), riderBytes);

    // Half a world and a rider short of just its last byte must both be refused rather than read
    // in part.
    fs::resize_file(first.world, worldBytes.size() / 2);
    EXPECT_FALSE(World::readFile(first.world.string()));
    fs::resize_file(first.riderModel, riderBytes.size() - 1);
    EXPECT_FALSE(Clump::readFile(first.riderModel.string()));
    // Course number 0 is refused, which shows as an empty course id.
    EXPECT_TRUE(generateCourse({tempRoot.path(), 0, "x"}).courseId.empty());
}

}  // namespace
}  // namespace mv2::coursegen
