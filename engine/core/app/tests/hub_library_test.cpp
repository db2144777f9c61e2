// The engine library's hub functions as a group-training host calls them: the
// library loaded by path (with the equipment library beneath it), a simulated hub
// with four bikes on a pseudo-terminal, and everything on real time.

#include "engine/core/app/MV2_Engine.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/machines/hub16_sim.h"
#include "testing/temp_data_root.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using mv2::testing::eventually;
using mv2::testing::Hub16Sim;

// The static keeps one handle for the whole process, and it is not closed. RTLD_NOW makes an
// unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the library's symbols out
// of the global scope, so the functions are looked up by name.
void* engineLibrary() {
    static void* library = dlopen(MV2_ENGINE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// A missing name is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value. The caller has to stop before it calls through a null pointer.
template <class F>
F* bind(const char* name) {
    F* f = reinterpret_cast<F*>(dlsym(engineLibrary(), name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}
// The header's declaration gives the pointer its type and the same word gives the name to look up,
// so the two cannot drift apart. It needs functions exported under their plain names.
#define BIND(name) bind<decltype(name)>(#name)

TEST(HubThroughTheEngineLibrary, GroupSessionOfFourBikes) {
    ASSERT_NE(engineLibrary(), nullptr) << dlerror();
    auto* setComPort = BIND(MV2KT_16_to_1_SetComPort);
    auto* getComPort = BIND(MV2KT_16_to_1_GetComPort);
    auto* use = BIND(MV2KT_16_to_1_Use);
    auto* isUsed = BIND(MV2KT_16_to_1_GetIsUsed);
    auto* numBikes = BIND(MV2KT_16_to_1_GetNumBikes);
    auto* reset = BIND(MV2KT_16_to_1_ResetConfiguration);
    auto* addHex = BIND(MV2KT_16_to_1_AddBikeUsingHexID);
    auto* addAscii = BIND(MV2KT_16_to_1_AddBike);
    auto* setEnabled = BIND(MV2KT_16_to_1_SetBikeEnabled);
    auto* getEnabled = BIND(MV2KT_16_to_1_GetBikeEnabled);
    auto* start = BIND(MV2KT_16_to_1_Start);
    auto* stop = BIND(MV2KT_16_to_1_Stop);
    auto* speed = BIND(MV2KT_16_to_1_GetSpeed);
    auto* cadence = BIND(MV2KT_16_to_1_GetCadence);
    auto* watts = BIND(MV2KT_16_to_1_GetWatts);
    auto* heartRate = BIND(MV2KT_16_to_1_GetHR);
    auto* setGrade = BIND(MV2KT_16_to_1_SetGrade);
    auto* idString = BIND(MV2KT_16_to_1_GetBikeIDString);
    auto* exists = BIND(MV2KT_16_to_1_BikeExists);
    // Stops here if a lookup above failed, before a null pointer is called.
    ASSERT_FALSE(::testing::Test::HasFailure());

    mv2::testing::TempDataRoot root;
    mv2::testing::ComPortMap ports;
    Hub16Sim hub(nullptr, 1);
    // COM port 3 leads to the simulated hub's pseudo-terminal. This must stand before the hub is
    // selected, as its configuration is read over that port.
    ports.assign(3, hub.pty().devicePath());

    setComPort(3);
    EXPECT_EQ(getComPort(), 3);
    EXPECT_FALSE(isUsed());
    use(true);
    ASSERT_TRUE(isUsed());
    // Zero bikes is a real answer from an empty hub; without a configuration the result would be
    // -1, as at the end of the test.
    ASSERT_EQ(numBikes(), 0) << "the hub answers with its configuration";
    // Location 1, network 2 and units 1, read back below once the bikes are added.
    ASSERT_TRUE(reset(1, 2, 1));
    const Hub16Sim::Id ids[4] = {
        {{0x12, 0x34, 0x56}}, {{0x12, 0x34, 0x57}}, {{0xA0, 0x0B, 0x01}}, {{0x20, 0x30, 0x40}}};
    ASSERT_EQ(addAscii("12", "34", "56"), 0);
    for (int j = 0; j < 4; ++j) {
        // Bike 0 was added above through the text form of the same ID, so the hexadecimal form
        // adds slots 1 to 3.
        if (j > 0) {
            ASSERT_EQ(addHex(ids[j].b[0], ids[j].b[1], ids[j].b[2]), j);
        }
        ASSERT_EQ(numBikes(), j + 1);
        // Watts and heart rate differ by bike, so a mixed-up slot shows: bike 2 reports 140 and
        // 112.
        hub.setReport(ids[j], {false, 195, 80, 100 + 20 * j, 110 + j});
    }
    EXPECT_EQ(BIND(MV2KT_16_to_1_GetLocation)(), 1);
    EXPECT_EQ(BIND(MV2KT_16_to_1_GetUnits)(), 1);
    EXPECT_EQ(BIND(MV2KT_16_to_1_GetNetwork)(), 2);
    EXPECT_EQ(BIND(MV2KT_16_to_1_GetLastUsedSlot)(), 3);
    EXPECT_TRUE(exists(3));
    EXPECT_FALSE(exists(4));
    char text[10] = {};
    EXPECT_STREQ(idString(2, text), "A0 0B 01");
    for (int j = 0; j < 4; ++j) {
        // Enabling returns the slot number, while the query after it returns 1 for enabled.
        ASSERT_EQ(setEnabled(j, true), j);
        EXPECT_EQ(getEnabled(j), 1);
    }

    hub.runOnRealTime();
    ASSERT_TRUE(start());
    const auto reads = [&](int j) {
        return cadence(j) == 80 && watts(j) == 100 + 20 * j && heartRate(j) == 110 + j && speed(j) > 19.0f;
    };
    ASSERT_TRUE(eventually([&] { return reads(0) && reads(1) && reads(2) && reads(3); }, 30000));
    // The hub is expected to get tenths with the odd half tenth dropped towards zero: 2.05 gives
    // 20 and -1.05 gives -10.
    const float targets[4] = {2.05f, -1.05f, 6.05f, 0.05f};
    const int tenths[4] = {20, -10, 60, 0};
    for (int j = 0; j < 4; ++j) setGrade(j, targets[j]);
    const auto graded = [&] {
        // The start value matches none of the targets, so a bike that has had no grade yet keeps
        // the wait going. Later entries overwrite earlier ones, and the last grade sent to a bike
        // counts.
        int latest[4] = {-999, -999, -999, -999};
        for (const Hub16Sim::Grade& g : hub.grades())
            for (int j = 0; j < 4; ++j)
                if (g.id == ids[j]) latest[j] = g.tenths;
        for (int j = 0; j < 4; ++j)
            if (latest[j] != tenths[j]) return false;
        return true;
    };
    EXPECT_TRUE(eventually(graded, 30000)) << "each bike its own grade";

    EXPECT_EQ(stop(), 0);
    EXPECT_FALSE(hub.polling());

    // Selecting the hub again, or the group-training start after it, starts the
    // equipment library anew on the same port: the port it held is closed first.
    use(true);
    // The four bikes are still there after the restart, with no reset or adding in between.
    EXPECT_EQ(numBikes(), 4) << "the hub answers again on its port";
    EXPECT_EQ(BIND(MV2KT_InitializeForDirector)(-1), 1) << "started, with the gear it set";
    EXPECT_EQ(numBikes(), 4);
    use(true);
    EXPECT_EQ(numBikes(), 4);
    EXPECT_TRUE(start());
    EXPECT_EQ(stop(), 0);

    use(false);
    EXPECT_FALSE(isUsed());
    EXPECT_EQ(numBikes(), -1) << "without the hub there is no configuration";
    // With the hub deselected, adding gives a negative code in place of a slot number.
    EXPECT_EQ(addHex(1, 2, 3), -5);
}

}  // namespace
