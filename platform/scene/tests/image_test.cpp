/*
 * Writes images and textures out, reads them back and compares, then feeds the decoders damaged
 * data that they must refuse. The file name's extension picks the format, in either case. Texture
 * lookup depends on two settings shared by the whole process, the current dictionary and the image
 * path: a texture found in a folder on the path joins the current dictionary, and later lookups
 * return that same object.
 */
#include "platform/scene/image.h"
#include "platform/scene/stream.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/texture_stream.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {

// The sides differ, red steps by 50 per column and green by 100 per row, so swapped axes, flipped
// rows or exchanged channels change the pixels and fail a comparison.
std::shared_ptr<Image> checker() {
    auto image = Image::create(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 50);
            p[1] = static_cast<std::uint8_t>(y * 100);
            p[2] = static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0);
            p[3] = 255;
        }
    return image;
}

TEST(ImageTest, EachFileKindRoundTrips) {
    mv2::testing::TempDataRoot root;
    const auto image = checker();
    for (const char* name : {"a.png", "b.BMP", "c.dds"}) {
        SCOPED_TRACE(name);
        const auto path = (root.path() / name).string();
        ASSERT_TRUE(writeImage(*image, path));
        const auto back = readImage(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, 5);
        EXPECT_EQ(back->height, 3);
        EXPECT_EQ(back->pixels, image->pixels);
    }
    EXPECT_FALSE(writeImage(*image, (root.path() / "d.tga").string()));
    EXPECT_FALSE(readImage((root.path() / "missing.png").string()));
}

TEST(ImageTest, DamagedImagesAreRefused) {
    const auto png = *encodePng(*checker());
    // The PNG signature and header chunk take 8 + 25 = 33 bytes, so a cut at 40 leaves the header
    // readable and breaks off inside the next chunk.
    EXPECT_FALSE(decodePng(std::vector<std::uint8_t>(png.begin(), png.begin() + 40)));
    auto bmp = encodeBmp(*checker());
    EXPECT_FALSE(decodeBmp(std::vector<std::uint8_t>(bmp.begin(), bmp.end() - 10)));
    bmp[18] = 0xFF;  // width far beyond the pixel data
    // The width is little-endian, so 5 has now become 0xFFFF, or 65535.
    bmp[19] = 0xFF;
    EXPECT_FALSE(decodeBmp(bmp));
    auto dds = encodeDds(*checker());
    EXPECT_FALSE(decodeDds(std::vector<std::uint8_t>(dds.begin(), dds.end() - 4)));
    dds[12] = 0xFF;  // height
    // With bytes 12 and 14 both set, the height of 3 becomes 0x00FF00FF, or 16711935.
    dds[14] = 0xFF;
    EXPECT_FALSE(decodeDds(dds));
    EXPECT_FALSE(decodeDds({'D', 'D', 'S', ' '}));
}

// Readers refuse a header claiming more pixels than the file could hold; one plain
// colour over a large image packs tightest and must still read.
TEST(ImageTest, APlainLargePngStillReads) {
    // At four bytes a pixel this is 16,777,216 bytes unpacked, and deflate can shrink uniform data
    // about a thousandfold. A size check that assumed a lower ratio would refuse this valid file.
    const auto plain = Image::create(2048, 2048);
    const auto png = *encodePng(*plain);
    const auto back = decodePng(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2048);
}

TEST(ImageTest, AnImageTheDiskRefusesIsAFailure) {
    mv2::testing::TempDataRoot root;
    const auto full = root.path() / "full.bmp";
    // /dev/full opens normally but fails every write for lack of space, so writeImage() has to
    // notice errors after opening. The link gives it the .bmp ending that selects an encoder.
    std::filesystem::create_symlink("/dev/full", full);
    EXPECT_FALSE(writeImage(*checker(), full.string()));
}

TEST(TextureTest, ReadTextureLooksInTheCurrentDictionaryThenTheImagePath) {
    mv2::testing::TempDataRoot root;
    std::filesystem::create_directories(root.path() / "Textures");
    std::filesystem::create_directories(root.path() / "Props");
    ASSERT_TRUE(writeImage(*checker(), (root.path() / "Textures/Grass.png").string()));
    ASSERT_TRUE(writeImage(*checker(), (root.path() / "Props/LM_0.dds").string()));
    // The two folders are separated by a semicolon; the first is spelled with backslashes and in
    // the wrong case, and must still be found.
    setImagePath(root.path().string() + "\\textures\\;" + root.path().string() + "/Props/");
    auto dictionary = TexDictionary::create();
    TexDictionary::setCurrent(dictionary);

    const auto grass = readTexture("grass");
    ASSERT_TRUE(grass && grass->image());
    EXPECT_EQ(grass->dictionary(), dictionary.get());
    EXPECT_EQ(readTexture("GRASS"), grass);  // found again by name, without case
    EXPECT_EQ(grass.use_count(), 2);         // the dictionary and this test
    EXPECT_TRUE(readTexture("LM_0"));
    EXPECT_FALSE(readTexture("missing"));
    EXPECT_EQ(dictionary->count(), 2);

    // Moving a texture to another dictionary takes it out of the first.
    auto other = TexDictionary::create();
    other->add(grass);
    EXPECT_EQ(dictionary->count(), 1);
    EXPECT_EQ(grass->dictionary(), other.get());
    EXPECT_TRUE(other->remove(*grass));
    EXPECT_FALSE(other->remove(*grass));
    // Both settings outlive the test, so they are cleared before the temporary folder goes away.
    TexDictionary::setCurrent(nullptr);
    setImagePath("");
}

TEST(TextureTest, DictionaryChunkRoundTripsWithImagesAndSettings) {
    auto dictionary = TexDictionary::create();
    auto a = Texture::create("road", checker());
    a->setFilter(FilterMode::LinearMipLinear);
    a->setAddressing(AddressMode::Clamp, AddressMode::Mirror);
    dictionary->add(a);
    dictionary->add(Texture::create("no image"));
    MemoryWriteStream out;
    ASSERT_TRUE(dictionary->streamWrite(out));
    MemoryReadStream in(out.bytes());
    const auto back = TexDictionary::streamRead(in);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), 2);
    const auto road = back->find("ROAD");
    ASSERT_TRUE(road && road->image());
    EXPECT_EQ(road->image()->pixels, a->image()->pixels);
    EXPECT_EQ(road->filter(), FilterMode::LinearMipLinear);
    EXPECT_EQ(road->addressU(), AddressMode::Clamp);
    EXPECT_EQ(road->addressV(), AddressMode::Mirror);
    EXPECT_FALSE(back->find("no image")->image());

    auto bytes = out.take();
    // A stream nine bytes short must give no dictionary at all, not one with just the textures
    // that were complete.
    bytes.resize(bytes.size() - 9);
    MemoryReadStream cut(bytes);
    EXPECT_FALSE(TexDictionary::streamRead(cut));
}

}  // namespace
}  // namespace mv2::scene
