#include "platform/scene/anim_clip.h"
#include "platform/scene/spline.h"
#include "platform/scene/tests/scene_fixtures.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/toc.h"
#include "platform/scene/uv_anim.h"

#include <gtest/gtest.h>

#include <random>

namespace mv2::scene {
namespace {

std::vector<std::uint8_t> bytesOf(const std::function<bool(Stream&)>& write) {
    MemoryWriteStream out;
    EXPECT_TRUE(write(out));
    return out.take();
}

// Every reader is fed its own stream with bytes overwritten at random places (a
// fixed seed, so a failure repeats). Whatever the damage, a reader returns an
// object or refuses, and says why: under the sanitizers any read outside a buffer,
// huge allocation or overflow fails the test.
TEST(DamagedStreamTest, RandomDamageIsRefusedOrReadNeverCrashes) {
    auto clump = testing::twoAtomicClump();
    auto world = testing::rampWorld();
    auto dictionary = TexDictionary::create();
    dictionary->add(Texture::create("a", Image::create(3, 2)));
    auto uv = UVAnimDictionary::create();
    uv->add(std::make_shared<UVAnim>("spokes", 1.0f, std::vector<UVKey>{{0, kUVIdentity}, {1, kUVIdentity}}));
    const auto clip = AnimClip::create(1, {{{0, {}, {}}, {1, {}, {1, 0, 0}}}});
    const V3d points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}};
    const auto spline = Spline::create(SplineType::Open, points);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::function<bool(Stream&)> read;
        // Every refusal leaves its reason on the stream. The texture and UV readers'
        // own checks of what they read do not give theirs yet.
        bool saysWhy = true;
    };
    const Case cases[] = {
        {"clump", bytesOf([&](Stream& s) { return clump->streamWrite(s); }),
         [](Stream& s) { return Clump::streamRead(s) != nullptr; }},
        {"world", bytesOf([&](Stream& s) { return world->streamWrite(s); }),
         [](Stream& s) { return World::streamRead(s) != nullptr; }},
        {"textures", bytesOf([&](Stream& s) { return dictionary->streamWrite(s); }),
         [](Stream& s) { return TexDictionary::streamRead(s) != nullptr; }, false},
        {"uv", bytesOf([&](Stream& s) { return uv->streamWrite(s); }),
         [](Stream& s) { return UVAnimDictionary::streamRead(s) != nullptr; }, false},
        {"clip", bytesOf([&](Stream& s) { return clip->streamWrite(s); }),
         [](Stream& s) { return AnimClip::streamRead(s) != nullptr; }},
        {"spline", bytesOf([&](Stream& s) { return spline->streamWrite(s); }),
         [](Stream& s) { return Spline::streamRead(s) != nullptr; }},
        {"matrix", bytesOf([&](Stream& s) { return writeMatrixChunk(s, Matrix::identity()); }),
         [](Stream& s) { return readMatrixChunk(s).has_value(); }},
    };
    std::mt19937 random(20261221);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReadStream whole(c.bytes);
        EXPECT_TRUE(c.read(whole));  // undamaged, it reads
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            auto damaged = c.bytes;
            const int hits = 1 + static_cast<int>(random() % 4);
            for (int h = 0; h < hits; ++h) {
                const std::size_t at = random() % damaged.size();
                // Large values where counts and sizes stand are the likeliest harm.
                damaged[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
            }
            MemoryReadStream in(damaged);
            if (c.read(in)) continue;
            ++refused;
            EXPECT_TRUE(in.refusal() || !c.saysWhy) << "refused without saying why, round " << round;
        }
        EXPECT_GT(refused, 0);
    }
}

TEST(DamagedStreamTest, ValuesThatAreNotNumbersAreRefused) {
    auto world = World::create();
    world->materials = {Material::create()};
    world->addSector(testing::quadSector({0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}, {1, 0, 1}));
    MemoryWriteStream out;
    ASSERT_TRUE(world->streamWrite(out));
    MemoryReadStream in(out.bytes());
    EXPECT_FALSE(World::streamRead(in));
    const V3d bad[] = {{0, 0, 0}, {NAN, 0, 0}};
    EXPECT_FALSE(Spline::create(SplineType::Open, bad));
    EXPECT_FALSE(AnimClip::create(1, {{{NAN, {}, {}}}}));
    EXPECT_FALSE(AnimClip::create(1, {{{0, {}, {INFINITY, 0, 0}}}}));
}

}  // namespace
}  // namespace mv2::scene
