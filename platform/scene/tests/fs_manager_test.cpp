/*
 * Checks how a path finds its device and how that device opens it. A prefix such as MEM: selects a
 * registered device by name, and a path without one goes to the default device, which is the disk
 * until another is set. An in-memory device and a temporary folder hold files of the same name
 * with different contents, so the value read back shows which one answered.
 */
#include "platform/scene/fs_manager.h"

#include "platform/scene/stream.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace mv2::scene {
namespace {

// A device holding named byte blocks, as a course pack would.
class BlockDevice : public FileSystemDevice {
public:
    explicit BlockDevice(std::string name) : FileSystemDevice(std::move(name)) {}
    std::map<std::string, std::vector<std::uint8_t>> blocks;

    // Refers to the device's block instead of copying it, so the map entry must outlive the open
    // file.
    struct File : DeviceFile {
        explicit File(const std::vector<std::uint8_t>& b) : bytes(b) {}
        const std::vector<std::uint8_t>& bytes;
        std::size_t at = 0;
        std::size_t read(void* buffer, std::size_t length) override {
            const std::size_t n = std::min(length, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return n;
        }
        std::size_t write(const void*, std::size_t) override { return 0; }
        bool seek(std::int64_t offset, SeekOrigin) override {
            at += static_cast<std::size_t>(offset);
            return true;
        }
        std::uint64_t position() const override { return at; }
        std::optional<std::uint64_t> size() const override { return bytes.size(); }
        bool eof() const override { return at >= bytes.size(); }
    };

    static std::string stripped(std::string_view path) {
        const auto prefix = devicePrefix(path);
        // The prefix comes without its colon, so the colon and the slash are skipped as well: for
        // MEM:\x.nps that is 3 + 2 = 5 characters, leaving x.nps. A path with no prefix is looked
        // up whole, which is how plain names work while this device is the default.
        return std::string(prefix ? path.substr(prefix->size() + 2) : path);
    }
    std::unique_ptr<DeviceFile> open(std::string_view path, FileMode mode) override {
        const auto it = blocks.find(stripped(path));
        if (mode != FileMode::Read || it == blocks.end()) return nullptr;
        return std::make_unique<File>(it->second);
    }
    bool exists(std::string_view path) override { return blocks.contains(stripped(path)); }
};

TEST(FileSystemManagerTest, PrefixesNameDevices) {
    EXPECT_EQ(devicePrefix("MEM:\\x.nps"), "MEM");
    EXPECT_EQ(devicePrefix("mem:/x.nps"), "mem");
    EXPECT_EQ(devicePrefix("C:\\rides\\a.m2p"), "C");
    EXPECT_FALSE(devicePrefix("Courses\\BK2-001\\a.bsp"));
    // A colon further along a path, or one with nothing after it, does not make a prefix.
    EXPECT_FALSE(devicePrefix("/tmp/a:b"));
    EXPECT_FALSE(devicePrefix("MEM:"));
}

TEST(FileSystemManagerTest, NamedAndDefaultDevicesServePaths) {
    mv2::testing::TempDataRoot root;
    FileSystemManager manager;
    EXPECT_EQ(manager.defaultDevice(), manager.disk());
    auto mem = std::make_shared<BlockDevice>("MEM");
    mem->blocks["x.nps"] = {1, 0, 0, 0};
    ASSERT_TRUE(manager.registerDevice(mem));
    EXPECT_FALSE(manager.registerDevice(std::make_shared<BlockDevice>("mem")));  // names ignore case
    EXPECT_EQ(manager.find("Mem"), mem);

    const auto disk = (root.path() / "x.nps").string();
    // The explicit length keeps the zero bytes, which would otherwise end the string after its
    // first character. The disk's file then reads as 2 and the pack's block as 1.
    root.writeFile("x.nps", std::string("\x02\0\0\0", 4));
    auto readFirst = [&](std::string_view path) -> std::optional<std::uint32_t> {
        const auto stream = openFileStream(path, FileMode::Read, manager);
        if (!stream) return std::nullopt;
        return stream->readU32();
    };
    EXPECT_EQ(readFirst("MEM:\\x.nps"), 1u);
    EXPECT_EQ(readFirst(disk), 2u);
    EXPECT_FALSE(readFirst("NONE:\\x.nps"));
    EXPECT_FALSE(manager.exists("NONE:\\x.nps"));

    // While the pack is the default device, plain names resolve inside it.
    ASSERT_TRUE(manager.setDefaultDevice(mem));
    EXPECT_EQ(readFirst("x.nps"), 1u);
    // This path read 2 before; without a device prefix it now goes to the pack, which has no block
    // of that name.
    EXPECT_FALSE(readFirst(disk));
    EXPECT_TRUE(manager.exists("x.nps"));

    // Removing the default device brings the disk back as default, and an unregistered device
    // cannot be made default again.
    manager.unregisterDevice(*mem);
    EXPECT_EQ(manager.defaultDevice(), manager.disk());
    EXPECT_FALSE(readFirst("MEM:\\x.nps"));
    EXPECT_EQ(readFirst(disk), 2u);
    EXPECT_FALSE(manager.setDefaultDevice(mem));
}

TEST(FileSystemManagerTest, DiskPathsTakeBackslashesAndAnyCase) {
    mv2::testing::TempDataRoot root;
    root.writeFile("Courses/BK2-001/Textures/Grass.png", "png");
    const std::string windowsStyle = root.path().string() + "\\courses\\bk2-001\\TEXTURES\\grass.PNG";
    FileSystemManager manager;
    EXPECT_TRUE(manager.exists(windowsStyle));
    const auto stream = openFileStream(windowsStyle, FileMode::Read, manager);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->remaining(), 3u);
    EXPECT_FALSE(manager.exists(root.path().string() + "/Courses/none.png"));
    // A new file lands in the folder that exists, whatever case the path uses.
    const auto out =
        openFileStream(root.path().string() + "\\COURSES\\bk2-001\\modified.spl", FileMode::Write, manager);
    ASSERT_TRUE(out);
    // Looking under the original spelling shows that no second folder named COURSES was made.
    EXPECT_TRUE(std::filesystem::exists(root.path() / "Courses/BK2-001/modified.spl"));
}

}  // namespace
}  // namespace mv2::scene
