/*
 * Gives the diagnostics tests an environment of their own: a temporary data root, a PATH with a
 * single folder, and helpers that store registry values, read files and unpack archives. SetUp()
 * changes PATH and the record variable for the whole process and TearDown() undoes it, so a
 * derived fixture with its own SetUp() has to call this one before using the folders.
 */
#pragma once

#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"
#include "tools/common/program_start.h"
#include "tools/common/tests/standin_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mv2::diag::testing {

namespace fs = std::filesystem;

// Both keys end in a backslash, so a subkey's name can be appended directly.
inline constexpr const char* kLegacyRowKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Row\\";
inline constexpr const char* kLegacyBikeKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\";

// A temporary data root, and a PATH of one folder that holds the mail program's
// stand-in when a test installs it.
class DiagTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        bin = tempRoot.path() / "bin";
        fs::create_directories(bin);
        record = tempRoot.path() / "mail.record";
        setenv("MV2_STANDIN_RECORD", record.c_str(), 1);
        const char* path = std::getenv("PATH");
        // Copied into a string at once, because the setenv() below may invalidate the pointer from
        // getenv().
        savedPath = path ? path : "";
        // Replaces PATH instead of extending it, so a mail program installed on the machine cannot
        // be found and opened by a test.
        setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("MV2_STANDIN_RECORD");
    }
    // The link must bear the name the utility looks for. A second call in one test throws, since
    // the link already exists.
    void installMailProgram() { fs::create_symlink(MV2_STANDIN_PROGRAM, bin / "xdg-email"); }

    static void store(const std::string& key, const char* name, const std::string& value) {
        registry::Key k;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, key, k), registry::Success);
        ASSERT_EQ(k.setString(name, value), registry::Success);
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dataFolder(const char* product) const { return tempRoot.path() / "Trelvan" / product; }

    // Unpacks an archive with the system's tar into a new folder.
    fs::path unpacked(const fs::path& archive) {
        // The counter gives each call a fresh folder, so files from an earlier archive cannot
        // satisfy a later check.
        const fs::path folder = tempRoot.path() / ("unpacked" + std::to_string(++unpackCount));
        fs::create_directories(folder);
        std::string error;
        // The full path is needed because PATH no longer contains the system's folders.
        const pid_t tar =
            tools::StartProgram("/usr/bin/tar", {"-xf", archive.string(), "-C", folder.string()}, {}, &error);
        EXPECT_GT(tar, 0) << error;
        if (tar > 0) {
            EXPECT_EQ(tools::WaitForExit(tar, SystemClock::Instance(), 20000), 0);
        }
        return folder;
    }

    fs::path bin, record;
    std::string savedPath;
    int unpackCount = 0;
};

}  // namespace mv2::diag::testing
