// The engine library as a host program loads it: by path, every export bound by
// name, and then driven headless through a menu start, its frames and its end.
// Nothing of the engine is linked into this program; it shares only the window
// layer with the library (and writes the sample course with the course generator).

#include "engine/core/app/MV2_Engine.h"
#include "engine/core/app/main_wnd_proc.h"
#include "platform/window/input_event.h"
#include "platform/window/window_api.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace mv2::window;

// The exports of the engine's start, loop, queries, dialogs and conversions, its
// window procedure, the multiplayer functions and the engine class's entry points.
const char* const kExports[] = {
    "MV2EngineStart",
    "MV2EngineStartUI",
    "MV2EngineStartUIKardosa",
    "MV2KT_EngineStartUI",
    "MV2EngineGenPlatformSpecificCourseFiles",
    "MV2EngineDoGameLoop",
    "MV2EngineEndUI",
    "MV2EnginePrepForUIToggle",
    "MV2EngineToggleUIMode",
    "MV2EngineProcessUIMsgs",
    "MV2EngineRideMayEnd",
    "MV2EngineHandleResize",
    "MV2KT_InitializeForDirector",
    "MV2EngineGetNumVidAdapters",
    "MV2EngineGetNumResolutions",
    "MV2EngineGetVidList",
    "MV2EngineGet800x600Res",
    "MV2EngineGet1680x1050Res",
    "MV2EngineGetNumSoundDevices",
    "MV2EngineGetSoundDevices",
    "MV2EngineGetDataFolder",
    "MV2EngineGetCourseDataFolder",
    "MV2GetCourseLoadingPercentage",
    "MV2EngineDoFileOpenDialog",
    "MV2EngineDoFolderDialog",
    "MV2EngineConvertMVPFiles",
    "LaunchMV2KTServerForm",
    "MV2KT_WideToAscii",
    "MV2KT_AsciiToWide",
    "MV2KT_EngineGetRWGlobals",
    "MainWndProc",
    // the multi-bike hub
    "MV2KT_16_to_1_GetLocation",
    "MV2KT_16_to_1_GetNetwork",
    "MV2KT_16_to_1_GetUnits",
    "MV2KT_16_to_1_GetNumBikes",
    "MV2KT_16_to_1_GetLastUsedSlot",
    "MV2KT_16_to_1_BikeExists",
    "MV2KT_16_to_1_GetBikeIDString",
    "MV2KT_16_to_1_ResetConfiguration",
    "MV2KT_16_to_1_AddBike",
    "MV2KT_16_to_1_AddBikeUsingHexID",
    "MV2KT_16_to_1_RemoveBike",
    "MV2KT_16_to_1_SetBikeEnabled",
    "MV2KT_16_to_1_GetBikeEnabled",
    "MV2KT_16_to_1_Start",
    "MV2KT_16_to_1_Stop",
    "MV2KT_16_to_1_GetSpeed",
    "MV2KT_16_to_1_GetHR",
    "MV2KT_16_to_1_GetWatts",
    "MV2KT_16_to_1_GetCadence",
    "MV2KT_16_to_1_GetGrade",
    "MV2KT_16_to_1_SetGrade",
    "MV2KT_16_to_1_GetComPort",
    "MV2KT_16_to_1_SetComPort",
    "MV2KT_16_to_1_GetIsUsed",
    "MV2KT_16_to_1_Use",
    // multiplayer
    "MV2EngineMPStartHost",
    "MV2EngineMPStartHostNoBikes",
    "MV2EngineMPConnectToHost",
    "MV2EngineMPConnectToHostNoBikes",
    "MV2EngineMPConnected",
    "MV2EngineMPGetHostList",
    "MV2EngineMPGetStateChanges",
    "MV2EngineMPSendClientData",
    "MV2EngineMPGetNewPlayerList",
    "MV2EngineMPGetNewCourseData",
    "MV2EngineMPSetNewCourseData",
    "MV2EngineMPHostLaunch",
    "MV2EngineMPClientLaunch",
    "MV2EngineMPGetMyIndex",
    "MV2EngineMPSetPlayerListChanged",
    "MV2EngineMPEnd",
    "MV2ClientGetMySocket",
    "MV2KT_SetHostSessionParams",
    "MV2KT_HostSendRestart",
    "MV2KT_HostSendRestartNewCourse",
    "MV2KT_HostSendAddNewPlayer",
    "MV2KT_HostRemovePlayer",
    "MV2KT_HostBroadcastAllPlayerData",
    "MV2KT_HostSendChangePlayer",
    "MV2KT_HostSendClientFinishTime",
    "MV2KT_GetAllBikeGrades",
    // the engine class
    "_ZN7MV2Game9_instanceE",
    "_ZN7MV2Game8InstanceEv",
    "_ZN7MV2Game20ReadRegistryGameDataEv",
    "_ZN7MV2Game8ShutdownEb",
    "_ZN7MV2GameD0Ev",
    "_ZTV7MV2Game",
};

// MV2_DATA_DIR pointed elsewhere for a scope.
class ScopedDataDir {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may not survive a change to the variable. MV2_DATA_DIR must already be set, since a string
    // cannot be built from a null pointer.
    explicit ScopedDataDir(const std::string& dir) : old_(std::getenv("MV2_DATA_DIR")) {
        // The last argument 1 overwrites the existing value; with 0 setenv would leave it as it
        // is.
        setenv("MV2_DATA_DIR", dir.c_str(), 1);
    }
    // Restoring in the destructor also covers an early return from the scope, so later checks see
    // the previous data root again.
    ~ScopedDataDir() { setenv("MV2_DATA_DIR", old_.c_str(), 1); }

private:
    std::string old_;
};

// The library is loaded once for the suite, so its globals carry over from one test to the next,
// while each test gets a new data root. A test that starts the engine therefore has to end it, or
// the next would find an engine object left behind.
class EngineLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load and not a later call. RTLD_LOCAL keeps its symbols out of the global lookup, which
        // is why the tests reach them through dlsym on this handle.
        library_ = dlopen(MV2_ENGINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    // The library stays loaded to the end of the program, as a host keeps it.

    template <class F>
    static F* bind(const char* name) {
        // dlsym gives the symbol's address. With a function type F that is the function to call;
        // with a variable's type it points at the variable, so engineObject binds void* and
        // dereferences once to read the current pointer. An unknown name gives null, unchecked
        // here, and must not be called.
        return reinterpret_cast<F*>(dlsym(library_, name));
    }
    // The engine object of the library, or null.
    static void* engineObject() { return *bind<void*>("_ZN7MV2Game9_instanceE"); }

    mv2::testing::TempDataRoot root;
    // Static because SetUpTestSuite fills it before a fixture object exists.
    static void* library_;
};
void* EngineLibrary::library_ = nullptr;

TEST_F(EngineLibrary, EveryExportIsFoundByName) {
    // EXPECT lets the loop go on after a miss, so one run names all the exports that are absent.
    for (const char* name : kExports) EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

TEST_F(EngineLibrary, QueriesBeforeAnyStart) {
    // decltype takes the signature from the engine's header without evaluating the name, so no
    // reference to the function is left for the linker and the call is still type checked.
    auto* get800x600 = bind<decltype(MV2EngineGet800x600Res)>("MV2EngineGet800x600Res");
    EXPECT_EQ(get800x600(7, false), 0) << "the kept code 0 becomes adapter 0's mode, unknown before any listing";
    EXPECT_EQ(engineObject(), nullptr) << "the query makes nothing";

    auto* dataFolder = bind<decltype(MV2EngineGetDataFolder)>("MV2EngineGetDataFolder");
    const std::string base = root.path().string() + "/";
    const char* const products[] = {"Trelvan/Movantris2KT_for_Cycling/", "Trelvan/Movantris2KT_for_Running/",
                                    "Trelvan/Movantris2KT_for_Rowing/", ""};
    // Sport 3 has an empty product entry, so the expected answer is the data root itself with its
    // trailing slash.
    for (int sport = 0; sport < 4; ++sport) {
        SCOPED_TRACE(sport);
        char buffer[kMV2PathBufferSize] = {};
        EXPECT_EQ(dataFolder(buffer, sport), 0);
        EXPECT_EQ(std::string(buffer), base + products[sport]);
    }
    {
        // A data root so deep that the folder passes the path buffer's size.
        const std::string deep = (root.path() / std::string(240, 'd')).string();
        // The 240 letters form a single folder name; with a slash and the 33 characters of the
        // cycling product folder that makes 274, before the root's own path is counted.
        ScopedDataDir moved(deep);
        // The buffer starts with known text, so a partly written path would show up as well as a
        // wrong return code.
        char buffer[kMV2PathBufferSize] = "kept";
        EXPECT_EQ(dataFolder(buffer, 0), ERANGE) << "a folder that does not fit is refused";
        EXPECT_STREQ(buffer, "kept");
    }

    auto* courseFolder = bind<decltype(MV2EngineGetCourseDataFolder)>("MV2EngineGetCourseDataFolder");
    char buffer[kMV2PathBufferSize] = {};
    // The course index counts from zero and the folder number from one: index 4 of sport 2 becomes
    // RW2-005.
    EXPECT_EQ(courseFolder(buffer, 2, 4), 0);
    EXPECT_EQ(std::string(buffer), base + "Trelvan/Movantris2KT_for_Rowing/Courses/RW2-005/");
    // Nothing in this test creates the folder, yet it has to exist on disk once the query returns.
    EXPECT_TRUE(std::filesystem::is_directory(buffer));
    EXPECT_NE(courseFolder(buffer, 3, 0), 0) << "pedal cars have no course folders";

    auto* toAscii = bind<decltype(MV2KT_WideToAscii)>("MV2KT_WideToAscii");
    auto* toWide = bind<decltype(MV2KT_AsciiToWide)>("MV2KT_AsciiToWide");
    // Each buffer has exactly the room of its source and the terminator, and a mark
    // behind it that no conversion may reach.
    char ascii[8 + 1] = "kept";
    ascii[7] = '\0';
    // The longest source used below has 7 characters, so with its terminator it fills places 0 to
    // 7 and the mark at 8 must survive.
    ascii[8] = '#';
    wchar_t wide[8 + 1] = L"kept";
    wide[8] = L'#';
    // A null source or destination converts nothing and returns 0; the text already in the other
    // buffer stays.
    EXPECT_EQ(toAscii(L"Caf\u00e9 \u20ac", nullptr), 0);
    EXPECT_EQ(toAscii(nullptr, ascii), 0);
    EXPECT_EQ(toWide("x", nullptr), 0);
    EXPECT_STREQ(ascii, "kept");
    // The count includes the terminator: 6 characters give 7, and the same text with an
    // exclamation mark gives 8.
    EXPECT_EQ(toAscii(L"Caf\u00e9 \u20ac", ascii), 7);
    // The bytes are Windows-1252, where the accented e is E9 and the euro sign 80, one byte each.
    // UTF-8 would need two and three bytes and overrun a buffer sized by character count.
    EXPECT_STREQ(ascii, "Caf\xe9 \x80");
    EXPECT_EQ(toAscii(L"Caf\u00e9 \u20ac!", ascii), 8);
    EXPECT_EQ(ascii[8], '#') << "nothing past the source's length and its terminator";
    EXPECT_EQ(toWide("Caf\xe9 \x80", wide), 7);
    EXPECT_STREQ(wide, L"Caf\u00e9 \u20ac");
    EXPECT_EQ(toWide("Caf\xe9 \x80!", wide), 8);
    EXPECT_EQ(wide[8], L'#');
    EXPECT_EQ(bind<decltype(MV2GetCourseLoadingPercentage)>("MV2GetCourseLoadingPercentage")(), 0);
}

// A file that cannot be opened gives an empty string, so a search in it finds nothing and the
// caller's check fails.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EngineLibrary, AHeadlessMenuHostRunsAHundredFramesAndEndsTheEngine) {
    WindowSystem windows(WindowSystem::Mode::Headless);
    ASSERT_TRUE(registerClass({"MV2AppClass", defWindowProc, 0}));
    auto* startUI = bind<decltype(MV2EngineStartUI)>("MV2EngineStartUI");
    auto* gameLoop = bind<decltype(MV2EngineDoGameLoop)>("MV2EngineDoGameLoop");
    auto* endUI = bind<decltype(MV2EngineEndUI)>("MV2EngineEndUI");
    auto* adapters = bind<decltype(MV2EngineGetNumVidAdapters)>("MV2EngineGetNumVidAdapters");

    EXPECT_GE(adapters(nullptr), 1) << "the software renderer is an adapter";
    // The host's mode list: one buffer of the mode-text size for each mode.
    const int modes = bind<decltype(MV2EngineGetNumResolutions)>("MV2EngineGetNumResolutions")(0);
    // Fatal, because texts[0] is read below and an empty list would have no such element.
    ASSERT_GE(modes, 1);
    // Sized in full before the pointers are taken; growing the vector later could move the buffers
    // and leave the list dangling.
    std::vector<std::array<char, kMV2ModeTextSize>> texts(static_cast<std::size_t>(modes));
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    EXPECT_EQ(bind<decltype(MV2EngineGetVidList)>("MV2EngineGetVidList")(0, 0, list.data(), false), modes);
    EXPECT_STREQ(texts[0].data(), "* windowed *");
    // Room for the largest number of devices is set aside up front, so the list can be filled
    // before the count is asked for and the two answers compared.
    std::array<std::array<char, kMV2SoundDeviceTextSize>, kMV2MostSoundDevices> devices{};
    std::array<char*, kMV2MostSoundDevices> deviceList{};
    for (std::size_t i = 0; i < devices.size(); ++i) deviceList[i] = devices[i].data();
    const int listed = bind<decltype(MV2EngineGetSoundDevices)>("MV2EngineGetSoundDevices")(deviceList.data());
    EXPECT_EQ(listed, bind<decltype(MV2EngineGetNumSoundDevices)>("MV2EngineGetNumSoundDevices")());
    const HWND window = startUI(nullptr, nullptr, 0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(isWindowVisible(window));
    // The loop's true result means the engine still runs; a false one stops the test at that frame
    // and prints its number.
    for (int frame = 0; frame < 100; ++frame) ASSERT_TRUE(gameLoop()) << frame;
    EXPECT_NE(fileText(root.path() / "Trelvan/Movantris2KT_for_Cycling/debug.txt")
                  .find("CMovantrisForm::FinalizeRender() 1. After: FinalizeCamera()"),
              std::string::npos)
        << "a frame was finished";
    // The checks after this call depend on it: the engine pointer is null, the window is gone, and
    // one more loop call must report false without an engine to work on.
    EXPECT_EQ(endUI(true), 0);
    EXPECT_EQ(engineObject(), nullptr);
    EXPECT_FALSE(isWindow(window));
    EXPECT_FALSE(gameLoop()) << "no engine runs";
}

TEST_F(EngineLibrary, AHeadlessRideEndsOnEscapeAndHandsTheWindowBack) {
    // The ride's course, whose files the engine finds from the folder it runs in.
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is saved above and has to be set
    // before the course is loaded by the start.
    std::filesystem::current_path(root.path());
    mv2::coursegen::CourseRequest course;
    course.dataFolder = root.path();
    ASSERT_FALSE(mv2::coursegen::generateCourse(course).courseId.empty());
    WindowSystem windows(WindowSystem::Mode::Headless);
    ASSERT_TRUE(registerClass({"RideHost", defWindowProc, 0}));
    CreateWindowParams params;
    params.className = "RideHost";
    params.title = "Ride host";
    params.style = WS_OVERLAPPEDWINDOW;
    const HWND host = createWindow(params);
    showWindow(host, SW_SHOW);
    auto* start = bind<decltype(MV2EngineStart)>("MV2EngineStart");
    auto* gameLoop = bind<decltype(MV2EngineDoGameLoop)>("MV2EngineDoGameLoop");
    auto* endUI = bind<decltype(MV2EngineEndUI)>("MV2EngineEndUI");
    auto* mainWndProc = bind<decltype(MainWndProc)>("MainWndProc");

    EXPECT_EQ(start(host, nullptr, nullptr, 0), 0);
    // The start replaces the host window's procedure with the library's own. The comparison holds
    // because both addresses come from the same loaded library.
    EXPECT_EQ(getWindowProc(host), mainWndProc);
    InputEvent escape;
    escape.kind = InputEvent::Kind::Key;
    escape.scancode = 41;  // SDL's Escape
    escape.down = true;
    // Press and release are both fed before the loop runs, so a single call has to take the key
    // and end the ride.
    windows.feedInput(host, escape);
    escape.down = false;
    windows.feedInput(host, escape);
    EXPECT_FALSE(gameLoop()) << "Escape ends the ride";
    // The host's own procedure must be back by now, as the queue is read directly below.
    EXPECT_EQ(getWindowProc(host), defWindowProc);
    Msg msg;
    // Reading the queue until it is empty lets other messages pass by; one match is enough, and
    // later messages cannot clear it.
    bool ended = false;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) ended |= msg.message == 2025 && msg.hwnd == host;
    EXPECT_TRUE(ended) << "message 2025 hands the window back";
    // The end of a ride does not replace this call: the engine is still ended separately, and that
    // must succeed after the window was handed back.
    EXPECT_EQ(endUI(true), 0);
    // Put back before the fixture's data root is destroyed, so that later tests do not run from
    // inside it.
    std::filesystem::current_path(previousFolder);
}

}  // namespace
