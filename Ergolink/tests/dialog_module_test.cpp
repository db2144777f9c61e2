// The equipment library as a host loads it, with the dialog module beside it:
// without a display it takes the no-dialog form; with one (SDL's offscreen
// video) it loads libErgolinkDialogs.so and draws its forms, which close by
// themselves once the machine has answered.

#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/powerjog_console_sim.h"
#include "testing/com_port_map.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class DialogModule : public mv2::testing::DataRootTest {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's function references here, so a missing one fails the
        // load and not a later call. RTLD_LOCAL keeps its symbols reachable only through this
        // handle.
        library = dlopen(ERGOLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        init = bind<void (*)(void*, const char*)>("InitErgolink");
        stop = bind<void (*)()>("MovantrisComStop");
        shutdown = bind<void (*)()>("ShutdownErgolink");
        // For a data item dlsym gives the address of the object itself, so the test reads the
        // library's own live record and sees its changes without a getter.
        record = static_cast<ergolink::ComStuff*>(dlsym(library, "g_ComStuff"));
        ASSERT_NE(record, nullptr);
        prefix = tempRoot.path().string() + "/";
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when these pointers may still be
        // null.
        if (stop) stop();
        if (shutdown) shutdown();
        // The library stays loaded: the dialog module it loaded lives with the process.
    }
    template <class F>
    F bind(const char* name) {
        // The cast is unchecked: the type a caller passes has to match the export's real
        // signature.
        return reinterpret_cast<F>(dlsym(library, name));
    }
    std::string log() const {
        std::ifstream in(prefix + "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void* library = nullptr;
    void (*init)(void*, const char*) = nullptr;
    void (*stop)() = nullptr;
    void (*shutdown)() = nullptr;
    ergolink::ComStuff* record = nullptr;
    std::string prefix;
};

TEST_F(DialogModule, NoDisplayMeansNoDialogs) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is removed.
    const std::string saved = driver ? driver : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    init(nullptr, prefix.c_str());
    EXPECT_FALSE(record->bShowDialogs);
    EXPECT_NE(log().find("no display: the console waits run without dialogs"), std::string::npos);
    // The next test needs the variable again, as both run in one environment when the program runs
    // them together.
    if (!saved.empty()) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

TEST_F(DialogModule, ADisplayShowsTheFormsOfTheModule) {
    ASSERT_NE(std::getenv("SDL_VIDEODRIVER"), nullptr) << "the test runs with SDL's offscreen video";
    ergolink::fakes::PowerjogConsole console(nullptr);
    mv2::testing::ComPortMap ports;
    // COM port 1 leads to the simulated console's pseudo terminal, and ComStuffSetCOMPort(1) below
    // selects it.
    ports.assign(1, console.pty().devicePath());
    console.chooseInteractiveAfterMaxGrade();

    init(nullptr, prefix.c_str());
    ASSERT_TRUE(record->bShowDialogs) << log();
    EXPECT_NE(log().find("the console waits show their dialogs"), std::string::npos);
    // Sport, device and port are set after init and before the start, which works with the
    // selected machine.
    bind<int (*)(int)>("ComStuffSetSport")(1);
    bind<int (*)(int)>("ComStuffSetDeviceID")(107);
    bind<int (*)(int)>("ComStuffSetCOMPort")(1);
    const auto start = bind<int (*)(bool, bool)>("MovantrisComStart");
    EXPECT_EQ(start(true, true), 0) << log();
    EXPECT_EQ(console.count("#DARROWS 101"), 1) << "the interactive wait ran in its form";
    // The export is itself a pointer, so dlsym gives the address of that pointer. Hence the two
    // levels: waitForm must exist, while what it points to must be null again.
    auto** waitForm = static_cast<void**>(dlsym(library, "PowerJogWaitFrm"));
    ASSERT_NE(waitForm, nullptr);
    EXPECT_EQ(*waitForm, nullptr) << "the form's data item is cleared once it closed";
}

}  // namespace
