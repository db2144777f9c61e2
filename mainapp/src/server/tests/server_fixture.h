/*
 * Sets up a race server inside the test process for tests of the server windows: a spectator host
 * session on loopback, riders that join it from stations of their own, and a headless window
 * system. SetUp starts the session and loads the settings record, and OpenForm then creates the
 * window on both. Tests move things along with Tick, which advances the fake clock, sends the
 * riders' states, pumps the sessions and dispatches window messages, in that order. Session and
 * window share the one clock, so their times agree.
 */
#pragma once

#include "mainapp/src/server/lan_server_form.h"

#include "engine/core/app/MV2_Engine.h"
#include "engine/core/app/server_exports.h"
#include "engine/core/mv2_game.h"
#include "engine/core/ride_history.h"
#include "engine/mp/mp_exports.h"
#include "engine/mp/tests/race_fixture.h"
#include "mainapp/src/server/change_player_dialog.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace mv2::mainapp::testing {

namespace fs = std::filesystem;
using namespace mv2::window;
using mv2::mp::testing::Station;
using F = MV2KTLANServerForm;

// The data folder the engine would give: the test's own.
inline fs::path g_dataFolder;
// Returns 0 on success and 1 when the path with its closing slash and terminator does not fit. The
// length argument is ignored, so the buffer must hold kMV2PathBufferSize bytes.
inline int TestDataFolder(char* buffer, int) {
    const std::string folder = g_dataFolder.string() + "/";
    if (static_cast<int>(folder.size()) >= kMV2PathBufferSize) return 1;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 0;
}

// The engine's functions as the program binds them, linked in here.
inline ServerEngine LinkedEngine() {
    ServerEngine e;
    e.MPGetStateChanges = MV2EngineMPGetStateChanges;
    e.MPGetNewPlayerList = MV2EngineMPGetNewPlayerList;
    e.MPGetNewCourseData = MV2EngineMPGetNewCourseData;
    e.MPSendClientData = MV2EngineMPSendClientData;
    e.MPEnd = MV2EngineMPEnd;
    e.SetHostSessionParams = MV2KT_SetHostSessionParams;
    e.HostSendRestart = MV2KT_HostSendRestart;
    e.HostSendRestartNewCourse = MV2KT_HostSendRestartNewCourse;
    e.HostSendAddNewPlayer = MV2KT_HostSendAddNewPlayer;
    e.HostRemovePlayer = MV2KT_HostRemovePlayer;
    e.HostBroadcastAllPlayerData = MV2KT_HostBroadcastAllPlayerData;
    e.HostSendChangePlayer = MV2KT_HostSendChangePlayer;
    e.HostSendClientFinishTime = MV2KT_HostSendClientFinishTime;
    e.HostTakeDroppedSlots = MV2KT_HostTakeDroppedSlots;
    e.HistoryCreate = MV2KT_HistoryCreate;
    e.HistoryDestroy = MV2KT_HistoryDestroy;
    e.HistoryLoad = MV2KT_HistoryLoad;
    e.HistorySave = MV2KT_HistorySave;
    e.HistoryAddSample = MV2KT_HistoryAddSample;
    e.HistoryRewind = MV2KT_HistoryRewind;
    e.HistoryStateAtTime = MV2KT_HistoryStateAtTime;
    e.IsServerAddress = MV2KT_IsServerAddress;
    // The one entry bound to a test function: callers of the table get this test's data folder.
    e.GetDataFolder = TestDataFolder;
    e.WriteLANServerSettings = MV2KT_WriteLANServerSettings;
    return e;
}

// A dedicated race server (the process-wide session, spectator, on loopback) and
// riders that join it from managers of their own.
class ServerTest : public mv2::mp::testing::RaceTest {
protected:
    // Fills the host's settings before the session starts with them. A failed ASSERT here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        programFolder = root.path() / "program";
        fs::create_directories(programFolder);
        std::ofstream(programFolder / "Courses.txt") << "[Row Courses]\nRW2-001=Lake\nRW2-002=River\n";
        g_dataFolder = root.path() / "data";
        host.global.GSSpectator = true;
        host.global.LANServerMode = true;
        // Join copies this field to each station, so after the start it has to hold the port the
        // host listens on.
        host.global.GSHostPort = 0;
        host.global.GSPassword = "pedal";
        host.global.GSGameName = "LAN";
        mv2::mp::SetMultiplayerContext(&host, &clock, Endpoints());
        ASSERT_TRUE(MV2EngineMPStartHost(true, false, nullptr, 0, 2));
        // The window keeps its choices in the engine's own record, which its writer stores.
        MV2Game* game = MV2Game::Instance();
        ASSERT_NE(game, nullptr);
        game->ReadRegistryGlobalData(2);
        settings = game->GlobalData.get();
        settings->LANServerLastRaceDist = 1;
    }
    // The window goes first because it was given pointers to the engine table, the settings and
    // the clock. The reset does nothing when no window was opened.
    void TearDown() override {
        form.reset();
        mv2::mp::EndMPSession();
    }

    // An ASSERT leaves just this function, so a test goes on after a failed Create unless it
    // checks for that itself.
    void OpenForm() {
        ServerWindowSetup s;
        s.engine = &engine;
        s.settings = settings;
        s.programFolder = programFolder;
        s.clock = &clock;
        s.quit = [this] { quit = true; };
        form = std::make_unique<F>(s);
        ASSERT_TRUE(form->Create());
    }
    // Needs OpenForm first, as do the helpers below that read rows.
    Dialog& D() { return *form->dialog(); }
    std::string Row(int slot, int column) { return D().cell(F::IDC_PARTICIPANTS, slot, column); }
    std::string Rows() {
        std::string all;
        for (int r = 0; r < D().itemCount(F::IDC_PARTICIPANTS); ++r) {
            for (int c = 0; c < 8; ++c) all += Row(r, c) + "|";
            all += "\n";
        }
        return all;
    }
    fs::path BestFolder() { return form->sessionRoot() / "Course01" / "StartAt-0.00" / "RaceDist-1.00"; }

    // Empties the queue, including messages that handlers post while it runs.
    void Dispatch() {
        Msg m;
        while (peekMessage(m, nullptr, 0, 0, PM_REMOVE)) dispatchMessage(m);
    }
    // The riders ride on: each sends its state, every session passes, the window's timers run.
    void Tick(uint32_t ms = 20) {
        // The clock moves first, so a timer due at the new time can fire in the Dispatch of this
        // same tick.
        clock.advanceMs(ms);
        for (Station* r : riders) r->manager->SendOwnLiveState();
        PumpAll();
        Dispatch();
    }
    // Two times run here: the limit is ten real seconds, while each round adds ms to the fake
    // clock. At least one tick passes before done is asked.
    bool TickUntil(const std::function<bool()>& done, uint32_t ms = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Tick(ms);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The slot is known only after joining, so the rider is placed and reported ready after the
    // wait. The station enters riders last, which keeps Tick from sending its state while it is
    // still joining. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    Station& Join(const std::string& name, int gender) {
        Station& c = NewStation(name);
        c.engine.characters[0] = {name, gender, 2};
        c.engine.global.GSHostIP = kLoopback;
        c.engine.global.GSHostPort = host.global.GSHostPort;
        EXPECT_TRUE(c.manager->Start(false, true, "", 0, 0, false));
        EXPECT_TRUE(TickUntil([&] { return Joined(c); }));
        c.engine.PutOwnRider(c.manager->MySlot());
        c.manager->SendReady(0);
        riders.push_back(&c);
        return c;
    }
    int SlotOf(Station& s) { return s.manager->MySlot(); }
    bool RowNamed(int slot, const std::string& name) {
        // The row count is checked first, so a list still too short gives false instead of a read
        // past its end.
        return D().itemCount(F::IDC_PARTICIPANTS) > slot && Row(slot, 1) == name;
    }
    // Clicks Restart and lets the restart go out; the moment it went out.
    uint32_t Restart() {
        D().userClick(F::IDC_RESTART);
        // Moves the clock by exactly the delay without a Tick, so no rider sends a state and no
        // session is pumped in between. The riders can take in the restart at the next Tick.
        clock.advanceMs(F::kRestartDelayMs);
        Dispatch();
        return clock.milliseconds();
    }
    // Rides in steps of 100 ms, rounded up: 250 ms makes three. One mph is 1.4666667 feet per
    // second, so 15 mph adds 2.2 feet a step and 22 feet in a second.
    void RideFor(uint32_t ms, float mph) {
        for (uint32_t t = 0; t < ms; t += 100) {
            for (Station* r : riders) {
                auto& bike = r->engine.bikes[SlotOf(*r)];
                bike.speed = mph;
                bike.rideDistance += mph * 1.4666667f * 0.1f;
                bike.lapDistance = bike.rideDistance;
            }
            Tick(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Every performance file below the test's root.
    std::vector<fs::path> PerformanceFiles() {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            if (e.path().extension() == ".m2p") files.push_back(e.path());
        return files;
    }

    mv2::testing::TempDataRoot root;
    fs::path programFolder;
    mv2::mp::testing::FakeMPEngine host;
    // Points into the game's own record; null until SetUp has loaded it.
    _GlobalDataStruct* settings = nullptr;
    ServerEngine engine = LinkedEngine();
    WindowSystem system{WindowSystem::Mode::Headless, clock};
    // Stations whose state each Tick sends. Clearing the list silences them without closing their
    // sessions.
    std::vector<Station*> riders;
    bool quit = false;
    // Declared last, so it is destroyed before the engine table and the window system.
    std::unique_ptr<F> form;
};

}  // namespace mv2::mainapp::testing
