#pragma once

#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "platform/registry/registry.h"
#include "testing/eventually.h"
#include "testing/fake_clock.h"
#include "testing/online/qrv1_master_service.h"
#include "testing/online/udp_endpoint.h"
#include "testing/temp_data_root.h"
#include "tools/common/tests/standin_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace mv2::serversetup::testing {

namespace fs = std::filesystem;

using tools::testing::StandInRecord;

// A temporary data root with the settings file, a folder of stand-ins named as the
// main programs, the simulated master of the reporting and a free port to probe from.
class LauncherTest : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        programs = tempRoot.path() / "programs";
        fs::create_directories(programs);
        for (const char* name : {"MV2Bike", "MV2KTBike", "MV2Run", "MV2KTRun", "MV2Row", "MV2KTRow"})
            fs::create_symlink(MV2_STANDIN_PROGRAM, programs / name);
        workFolder = tempRoot.path() / "work";
        fs::create_directories(workFolder);
        record = tempRoot.path() / "standin.record";
        setenv("MV2_STANDIN_RECORD", record.c_str(), 1);
        ASSERT_TRUE(master.ok());
        online::OnlineSetClock(&clock);
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.launcherMasterHost = "127.0.0.1";
        e.launcherMasterPort = master.address().port;
        online::OnlineSetEndpoints(e);
        freePort = [] {
            mv2::testing::UdpEndpoint spare;  // a port the system just had free
            return static_cast<int>(spare.address().port);
        }();
    }
    void TearDown() override {
        unsetenv("MV2_STANDIN_RECORD");
        online::OnlineSetClock(nullptr);
        online::OnlineResetEndpoints();
    }

    // Waits (bounded) for the started stand-in to end and reads what it was given.
    std::optional<StandInRecord> startedWith(pid_t pid) { return tools::testing::StartedWith(pid, record); }

    static std::optional<std::string> storedText(const std::string& key, const char* name) {
        registry::Key k;
        std::string value;
        if (registry::Key::open(registry::Hive::LocalMachine, key, k) != registry::Success ||
            k.readString(name, value, 1024) != registry::Success)
            return std::nullopt;
        return value;
    }
    static std::optional<int> storedInt(const std::string& key, const char* name) {
        registry::Key k;
        int32_t value = 0;
        if (registry::Key::open(registry::Hive::LocalMachine, key, k) != registry::Success ||
            k.readInt(name, value) != registry::Success)
            return std::nullopt;
        return value;
    }
    static void store(const std::string& key, const char* name, int value) {
        registry::Key k;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, key, k), registry::Success);
        ASSERT_EQ(k.setInt(name, value), registry::Success);
    }
    static void store(const std::string& key, const char* name, const std::string& value) {
        registry::Key k;
        ASSERT_EQ(registry::Key::create(registry::Hive::LocalMachine, key, k), registry::Success);
        ASSERT_EQ(k.setString(name, value), registry::Success);
    }

    // A port the probe may have found: the free one it started from, or one of the
    // next in steps of ten when another program took that one meanwhile.
    bool probedPort(const std::string& text) const {
        const int port = std::atoi(text.c_str());
        return port >= freePort && (port - freePort) % 10 == 0 && port < freePort + 100;
    }

    fs::path writeCourses(const std::string& text) { return tempRoot.writeFile("work/Courses.txt", text); }

    mv2::testing::FakeClock clock{10000};
    mv2::testing::Qrv1MasterService master;
    fs::path programs, workFolder, record;
    int freePort = 0;
};

inline constexpr const char* kBikeKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2\\";
inline constexpr const char* kRunKey = "SOFTWARE\\Quenlith Technologies, Inc.\\Movantris2Run\\";
inline constexpr const char* kCurrentRowKey = "SOFTWARE\\Trelvan\\Movantris2Row\\";

// Two run courses, the second with two further paths.
inline constexpr const char* kRunCourses = R"([Run Courses]
RN2-001=Harbour Loop
RN2-002=A Very Long Course Name That Goes On And On
[RN2-001]
NumAltPaths=0
[RN2-002]
NumAltPaths=2
AltPathName01=Short Cut
AltPathName02=Hill Route
)";

}  // namespace mv2::serversetup::testing
