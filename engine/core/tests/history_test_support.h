/*
 * Gives the ride-history tests expected file contents and an engine to run against. Bytes builds a
 * string in the file's byte order, header and sampleBytes use it for the two record kinds, and
 * readFile fetches what was really written for comparison. HistoryTest prepares an engine whose
 * data folder is in the temporary root.
 */
#pragma once

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "platform/scene/matrix.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mv2::core::testing {

// Builds file contents byte by byte, little-endian, independently of the writers
// under test, so a test states the layout it expects.
class Bytes {
public:
    Bytes& u32(uint32_t v) {
        // Lowest byte first: 0x37002 becomes 02 70 03 00.
        for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& i32(int32_t v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& append(const Bytes& other) { return raw(other.data_); }
    Bytes& raw(const std::string& bytes) {
        data_ += bytes;
        return *this;
    }
    // Shortens the contents to imitate a truncated file; a size above the current one would pad
    // with zero bytes.
    Bytes& cut(std::size_t size) {
        data_.resize(size);
        return *this;
    }
    const std::string& str() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    std::string data_;
};

// The 104 bytes of one sample as the ride-history file holds it.
inline Bytes sampleBytes(float time, float speed, int32_t hr, int32_t cadence, int32_t power, float grade,
                         int32_t altitude, const scene::Matrix& m) {
    // Seven values take 28 bytes, six fixed words 24, twelve matrix floats 48 and the flags 4,
    // which makes 104. Only the two lowest flag bits are kept.
    Bytes b;
    b.f32(time).f32(speed).i32(hr).i32(cadence).i32(power).f32(grade).i32(altitude);
    b.u32(0x0D).u32(64).u32(0x37002).u32(0x01).u32(52).u32(0x37002);
    for (scene::V3d v : {m.right, m.up, m.at, m.pos}) b.f32(v.x).f32(v.y).f32(v.z);
    b.u32(m.flags & 3);
    return b;
}

inline Bytes header(float version, int32_t flag, float total) { return Bytes().f32(version).i32(flag).f32(total); }

// A file that cannot be opened gives an empty string, not an error.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An engine object whose data folder lies in the test's temporary root.
class HistoryTest : public mv2::testing::DataRootTest {
protected:
    HistoryTest() {
        CloseDebugLog();
        game.GlobalData = std::make_unique<_GlobalDataStruct>();
        dataFolder = tempRoot.path() / "data";
        std::filesystem::create_directories(dataFolder);
        game.GlobalData->DataPath = dataFolder.string() + "/";
        game.PersonalData = std::make_unique<_PersonalDataStruct>();
        game.GameData = std::make_unique<_GameStruct>();
    }

    // Runs before the base class gives up the temporary root, so the log is closed while its
    // folder still exists.
    ~HistoryTest() override { CloseDebugLog(); }

    std::string debugLog() const { return readFile(dataFolder / "debug.txt"); }

    MV2Game game;
    std::filesystem::path dataFolder;
};

}  // namespace mv2::core::testing
