// The bridge beside the stand-in kit (testing/vendorlibs): every export is there under
// its plain name, and each call reaches its target with its arguments and comes back
// with the target's result.

#include "csafebridge/CsafeBridge.h"
#include "testing/vendorlibs/standin_control.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using mv2::testing::StandinLibrary;

// The bridge is opened by its full path in the folder the build names, so another copy on the
// library search path is not picked up.
const std::string kBridge = std::string(MV2_VENDOR_STANDINS) + "/libCsafeBridge.so";

class CsafeBridgeTest : public ::testing::Test {
protected:
    // Forcing is turned off both here and in TearDown because the setting lives in the kit, not in
    // the fixture, and would otherwise reach the next test.
    void SetUp() override {
        ASSERT_TRUE(bridge.open(kBridge)) << bridge.error();
        force(false, 0);
    }
    void TearDown() override { force(false, 0); }

    // Goes to the kit's control function by name and not through the bridge, so the setup does not
    // depend on the code under test.
    void force(bool on, int16_t result) { csafe.fn<void (*)(bool, int16_t)>("CsafeSim_ForceResult")(on, result); }
    // The name (without its prefix) and arguments of the last call the target saw.
    std::pair<std::string, std::vector<int64_t>> lastCall() {
        // Six slots fit the longest call, get_cmd_data_types, which takes a command and five
        // pointers.
        char name[64];
        int64_t args[6];
        csafe.fn<void (*)(char*, int, int64_t*)>("CsafeSim_LastCall")(name, sizeof name, args);
        // Copies both local arrays into owning types before they go out of scope. The vector has
        // six entries whatever the call took; the caller decides how many of them mean something.
        return {name, std::vector<int64_t>(args, args + 6)};
    }
    // F is the full function pointer type. A missing export is reported by name, which the later
    // failure alone would not show.
    template <class F>
    F exported(const char* name) {
        F f = bridge.function<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }

    StandinLibrary csafe{"libPM3CsafeCP.so"};
    StandinLibrary monitor{"libPM3DDICP.so"};
    mv2::DynLib bridge;
};

// Puts a pointer into the same 64-bit form as the kit's record of arguments, so that both can be
// compared as integers.
int64_t address(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }

// Calls the int16_t exports from a table and compares the kit's record with the expected
// arguments, then handles the four exports with other result types one by one.
TEST_F(CsafeBridgeTest, EveryCallReachesItsTargetAndReturnsItsResult) {
    // The negative value would come back changed if a result were narrowed or treated as unsigned
    // on the way.
    force(true, -1234);
    uint32_t words[3] = {0x1A, 0x01, 0xBF};
    uint32_t response[8];
    uint16_t count = 8;
    uint8_t a, b, c, d, e;
    char text[16];
    uint32_t logCount = 0;
    // A lambda without captures converts to the plain function pointer the export takes, and its
    // address is what the kit should have recorded.
    const CsafeAsyncHandler handler = [](uint16_t, uint32_t*, uint16_t, int16_t, int16_t) {};
// The type comes from the declaration in the header and the function from the loaded library by
// its name, so a mismatch between the two shows in the recorded arguments.
#define BRIDGE(name) exported<decltype(&MV2_tkcmdsetCSAFE_##name)>("MV2_tkcmdsetCSAFE_" #name)
    struct Case {
        const char* target;
        std::function<int16_t()> call;
        std::vector<int64_t> args;
    };
    // The two log block addresses have their top bit set on purpose: 0x80000001 must arrive as a
    // positive 64-bit number, which a signed 32-bit step would turn negative. The lambdas capture
    // by reference and run later, in the loop.
    const Case cases[] = {
        {"async_command", [&] { return BRIDGE(async_command)(7, 3, words, 250); }, {7, 3, address(words), 250}},
        {"command",
         [&] { return BRIDGE(command)(0, 3, words, &count, response); },
         {0, 3, address(words), address(&count), address(response)}},
        {"get_cmd_data_types",
         [&] { return BRIDGE(get_cmd_data_types)(0xA6, &a, &b, &c, &d, &e); },
         {0xA6, address(&a), address(&b), address(&c), address(&d), address(&e)}},
        {"get_cmd_name", [&] { return BRIDGE(get_cmd_name)(0xB0, text, 16); }, {0xB0, address(text), 16}},
        {"get_cmd_text", [&] { return BRIDGE(get_cmd_text)(0xA7, text, 12); }, {0xA7, address(text), 12}},
        {"get_logcard_state", [&] { return BRIDGE(get_logcard_state)(2, &a); }, {2, address(&a)}},
        {"get_logcard_status", [&] { return BRIDGE(get_logcard_status)(3, &b); }, {3, address(&b)}},
        {"init_protocol", [&] { return BRIDGE(init_protocol)(100); }, {100}},
        {"read_logblk8",
         [&] { return BRIDGE(read_logblk8)(1, 0x80000001u, 64, &a, &logCount); },
         {1, 0x80000001ll, 64, address(&a), address(&logCount)}},
        {"register_asyncio",
         [&] { return BRIDGE(register_asyncio)(handler, 5); },
         {address(reinterpret_cast<const void*>(handler)), 5}},
        {"unregister_asyncio", [&] { return BRIDGE(unregister_asyncio)(); }, {}},
        {"write_logblk8",
         [&] { return BRIDGE(write_logblk8)(4, 0xFFFFFFFFu, &c, 9); },
         {4, 0xFFFFFFFFll, address(&c), 9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        EXPECT_EQ(k.call(), -1234) << "a negative result comes back unchanged";
        // Has to be read straight after the call, since the kit holds only the last one.
        const auto [name, args] = lastCall();
        EXPECT_EQ(name, k.target);
        // Compares just the arguments the case lists, so unregister_asyncio, with none, is checked
        // by its name only.
        for (size_t i = 0; i < k.args.size(); ++i) EXPECT_EQ(args[i], k.args[i]) << "argument " << i;
    }

    // Calls without a result, and results of other widths.
    BRIDGE(get_error_text)(-7, text, 8);
    EXPECT_EQ(lastCall().first, "get_error_text");
    EXPECT_EQ(lastCall().second[0], -7);
    BRIDGE(get_error_name)(-8, text, 7);
    EXPECT_EQ(lastCall().first, "get_error_name");
    EXPECT_EQ(lastCall().second[2], 7);
    force(true, 255);
    EXPECT_EQ(BRIDGE(get_status)(), 255);
    // Minus 2 in 16 unsigned bits is 65536 - 2 = 65534, or 0xFFFE.
    force(true, -2);
    EXPECT_EQ(BRIDGE(get_dll_version)(), 0xFFFE);
#undef BRIDGE
}

TEST_F(CsafeBridgeTest, TheResponseLengthWrittenByTheTargetReachesTheCaller) {
    monitor.fn<void (*)()>("PM3Sim_Reset")();
    monitor.fn<void (*)(uint16_t, uint8_t, uint16_t, uint8_t)>("PM3Sim_SetRowing")(120, 1, 24, 133);
    uint32_t words[1] = {0xB0};
    uint32_t response[100] = {};
    uint16_t count = 100;
    EXPECT_EQ(
        exported<decltype(&MV2_tkcmdsetCSAFE_command)>("MV2_tkcmdsetCSAFE_command")(0, 1, words, &count, response), 0);
    EXPECT_EQ(count, 3) << "the heart rate's answer: command, count, rate";
    EXPECT_EQ(response[2], 133u);
}

TEST_F(CsafeBridgeTest, ItExportsItsSixteenNamesAndNotTheKitsOthers) {
    // The library's dynamic symbols, from the file itself.
    std::ifstream in(kBridge, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The whole library file is held as bytes in one string, zeros included, so the version text
    // can be searched for wherever it lies.
    const std::string file = bytes.str();
    const char* names[] = {"MV2_tkcmdsetCSAFE_async_command",      "MV2_tkcmdsetCSAFE_command",
                           "MV2_tkcmdsetCSAFE_get_cmd_data_types", "MV2_tkcmdsetCSAFE_get_cmd_name",
                           "MV2_tkcmdsetCSAFE_get_cmd_text",       "MV2_tkcmdsetCSAFE_get_dll_version",
                           "MV2_tkcmdsetCSAFE_get_error_name",     "MV2_tkcmdsetCSAFE_get_error_text",
                           "MV2_tkcmdsetCSAFE_get_logcard_state",  "MV2_tkcmdsetCSAFE_get_logcard_status",
                           "MV2_tkcmdsetCSAFE_get_status",         "MV2_tkcmdsetCSAFE_init_protocol",
                           "MV2_tkcmdsetCSAFE_read_logblk8",       "MV2_tkcmdsetCSAFE_register_asyncio",
                           "MV2_tkcmdsetCSAFE_unregister_asyncio", "MV2_tkcmdsetCSAFE_write_logblk8"};
    // Looks the names up in the loaded bridge, which shows that they are exported unmangled.
    for (const char* name : names) EXPECT_TRUE(bridge.symbol(name)) << name;
    // The three the kit has and the bridge leaves out.
    for (const char* name :
         {"MV2_tkcmdsetCSAFE_reset_erg_num", "MV2_tkcmdsetCSAFE_set_datetime", "MV2_tkcmdsetCSAFE_set_screen_state"})
        EXPECT_FALSE(bridge.symbol(name)) << name;
    EXPECT_NE(file.find("2.2009.05.22"), std::string::npos) << "the version stays in the file";
}

TEST_F(CsafeBridgeTest, LoadingAndUnloadingLeavesNothingBehind) {
    // The fixture's own handle must go first; while it is open the bridge stays mapped and the
    // final check could not pass.
    bridge.close();
    // Each round opens the bridge and drops it when the object leaves scope. A single reference
    // left over from the 50 rounds would keep the library mapped.
    for (int i = 0; i < 50; ++i) {
        mv2::DynLib again;
        ASSERT_TRUE(again.open(kBridge, {"MV2_tkcmdsetCSAFE_command"})) << again.error();
    }
    // Linux lists the files mapped into the process here, so the absence of the name shows that
    // the last unload really happened.
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    EXPECT_EQ(text.str().find("libCsafeBridge.so"), std::string::npos) << "no copy of the bridge stays mapped";
}

}  // namespace
