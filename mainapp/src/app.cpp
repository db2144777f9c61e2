/*
 * Runs the program from start-up to exit and, when asked, hosts a race session without a rider on
 * this machine. InitInstance starts the skeleton; Run then reads the global record, shows the
 * splash, applies switches and server options to that record and enters the message loop. The
 * order matters: the record must exist before anything edits it, and GSServerSetupLaunched must be
 * settled before it decides on StartDedicatedServer. After the loop, a program that had a server
 * window also ends the session and the engine.
 */
#include "mainapp/src/app.h"

#include "mainapp/src/menu_config.h"
#include "platform/window/window_api.h"

#include <cstdio>
#include <cstring>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

constexpr int kLanServerPort = 27520;
constexpr int kLanServerPlayers = 18;
constexpr const char* kVoiceSuffix = " (voice-over-net)";

void logLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

CMV2KTApp::CMV2KTApp(MainProgram& program, ServerWindowMaker makeServerWindow, OnlineStarter startOnline)
    : program_(program), makeServerWindow_(std::move(makeServerWindow)), startOnline_(std::move(startOnline)) {}

const char* CMV2KTApp::SplashPicture(int edition) {
    switch (edition) {
        case 1: return "MV2KTSculmare.png";
        case 2: return "MV2KTKayak.png";
        default: return "MV2KTRow.png";
    }
}

bool CMV2KTApp::InitInstance() {
    // A result of 0 does not stop the program: mainWindow_ stays null and InitInstance still
    // returns true.
    started_ = program_.StartSkeleton() != 0;
    // The frame window of the program is its render window.
    mainWindow_ = started_ ? program_.GetMainWindow() : nullptr;
    return true;
}

// Run calls this after reading the global record, which the serverOnly branch relies on; the other
// two branches read it themselves when it is absent.
void CMV2KTApp::ApplyModeSwitches() {
    const CommandLine& line = program_.commandLine();
    EngineLibrary& e = program_.engine();
    if (line.serverOnly()) {
        // The skeleton stopped before it read these.
        e.ReadRegistryPersonalData();
        e.ReadRegistryGameData();
        if (line.has("-spectator")) e.GlobalData()->GSSpectator = true;
    }
    if (line.has("-spectator")) {
        if (!e.GlobalData()) e.ReadRegistryGlobalData(MainProgram::kBuildSport);
        e.GlobalData()->GSSpectator = true;
    }
    if (line.has("-peloton")) {
        if (!e.GlobalData()) e.ReadRegistryGlobalData(MainProgram::kBuildSport);
        _GlobalDataStruct& g = *e.GlobalData();
        g.GSSpectator = true;
        g.PelotonMode = true;
        // Here -lan and -demo count only together with -peloton.
        if (line.has("-lan")) program_.state().pelotonLAN = true;
        if (line.has("-demo")) g.PelotonDemo = true;
    }
}

int CMV2KTApp::Run() {
    const CommandLine& line = program_.commandLine();
    EngineLibrary& e = program_.engine();
    ProgramState& state = program_.state();
    state.flashDebug = line.flashDebug();
    state.windowed = line.windowed();
    e.ReadRegistryGlobalData(MainProgram::kBuildSport);
    _GlobalDataStruct& global = *e.GlobalData();

    program_.splash = std::make_unique<CSplashScreenEx>();
    if (program_.splash->Create(nullptr, "", 0, 0)) {
        const std::filesystem::path picture = program_.programFolder() / SplashPicture(global.OEM);
        if (!program_.splash->SetBitmap(picture, kSplashWidth, kSplashHeight))
            logLine("the splash picture " + picture.string() + " cannot be read");
    }
    SelectMenuBackground(std::filesystem::path(global.DataPath) / "UI/row/data/config.xml", global.OEM);
    if (program_.splash) program_.splash->Show();

    ApplyModeSwitches();
    if (line.hasServerOptions()) {
        ApplyServerOptions(line, global, logLine);
        global.GSGameSpyLaunched = true;
    } else {
        // Without a + option the flag is cleared, so a value that came with the record cannot
        // start a server.
        global.GSServerSetupLaunched = false;
    }
    // The bare switch serveronly does not set this flag. The key +serveronly does, and because
    // has() looks for substrings it satisfies serverOnly() as well.
    if (global.GSServerSetupLaunched) StartDedicatedServer();

    const int result = program_.RunMessageLoop();

    if (serverWindow_) {
        destroyWindow(serverWindow_);
        serverWindow_ = nullptr;
        // The flag was true when StartDedicatedServer wrote the record, so it is cleared and the
        // record written again.
        if (_GlobalDataStruct* g = e.GlobalData()) {
            g->GSServerSetupLaunched = false;
            state.pelotonLAN = false;
            e.WriteRegistryGlobalData();
        }
        // The session ends first: MV2EngineEndUI resets the interface's sessionStarted_, after
        // which MV2KT_MPEndSession would skip MPEnd.
        program_.engineInterface().MV2KT_MPEndSession();
        program_.engineInterface().MV2EngineEndUI(true);
    }
    program_.pleaseWait.reset();
    program_.splash.reset();
    mainWindow_ = nullptr;
    return result;
}

// Fills the host fields of the record, saves them, starts hosting, hands over the course and the
// start time, then opens the window. A failed online manager or host start does not stop it; a
// missing window makes the program quit.
void CMV2KTApp::StartDedicatedServer() {
    EngineLibrary& e = program_.engine();
    _GlobalDataStruct& g = *e.GlobalData();
    // LAN mode overrides what +host, +name, +hostname and +maxplayers stored: the port becomes
    // 27520 and the player limit 18.
    if (g.LANServerMode) {
        g.GSHostPort = kLanServerPort;
        g.GSPlayerName = "no name";
        g.GSGameName = "MV 2 KT LAN Session for Rowing";
        g.GSMaxPlayers = kLanServerPlayers;
    }
    g.GSIAmHost = true;
    g.GSHostIP.clear();
    g.GSSpectator = true;  // the server machine rides no bike
    // The name is saved below and may come back with the suffix at the next start, so the search
    // keeps it from being added twice.
    if (g.GSGameName.find("(voice-over-net)") == std::string::npos && g.GSVoice == 1) g.GSGameName += kVoiceSuffix;
    g.GSStartNextToIndex = -1;
    e.WriteRegistryGlobalData();
    // A program without menus never runs their online step: the manager that relays
    // the session's voice, keeps its lobby and shows the service's errors starts here.
    if (startOnline_ && !startOnline_()) logLine("the dedicated server's online-session manager cannot be made");
    g.ListInternetServers = false;

    EngineInterface& engine = program_.engineInterface();
    // This call marks the session as started inside the interface; without that mark
    // MV2KT_MPApplyHostSettings and MV2KT_MPSetStartTime return without effect.
    if (engine.MV2EngineMPStartHost(true, false, nullptr, 0, MainProgram::kBuildSport)) {
        mv2::mp::MV2SessionData session;
        std::memset(&session, 0, sizeof session);
        _GameStruct* game = e.GameData();
        // Must come before courseIndex is filled, which reads CourseID back.
        if (g.LANServerMode && game) game->CourseID = g.LANServerLastCourseID;
        _CourseDataStruct course;
        e.ReadRegistryCourseData(&course);
        if (g.LANServerMode) {
            course.FRaceDist = g.LANServerLastRaceDist;
            course.FStartAt = g.LANServerLastStartAt;
        }
        session.sport = MainProgram::kBuildSport;
        session.courseIndex = game ? game->CourseID : 0;
        session.pathIndex = course.AltPathIndex;
        session.lapCount = g.LANServerMode ? -1 : course.Laps;
        session.raceDistance = course.FRaceDist;
        session.startDistance = course.FStartAt;
        session.voice = g.GSVoice == 1 ? 1 : 0;
        engine.MV2KT_MPApplyHostSettings(session);
        // Comes after the settings because it launches the race: at once for 0, while 600 waits
        // for 10:00.
        engine.MV2KT_MPSetStartTime(g.GSServerStartTime);
    }
    program_.splash.reset();
    const int form = g.LANServerMode ? kLanServerForm : kInternetServerForm;
    serverWindow_ = makeServerWindow_ ? makeServerWindow_(form) : nullptr;
    if (serverWindow_) {
        showWindow(serverWindow_, SW_SHOW);
    } else {
        // Without its window nothing could end a dedicated server: the program ends.
        logLine("the dedicated server's window (dialog " + std::to_string(form) + ") cannot be made");
        program_.skeleton().quit = true;
    }
}

}  // namespace mv2::mainapp
