/*
 * Checks the shared record through which device code hands measurements to the host: the store
 * functions write it, the HLDX getters read it, and the setters carry grade, buttons and rider
 * data the other way. Bike 0 is the main record and higher indexes are entries of the hub table.
 * These records are globals that outlive a test, so each test begins with InitComStuff. Further
 * tests cover the hub, steering calibration and hardware ID calls, the sample rings and the hooks
 * for optional services.
 */
#include "Ergolink/core/live_record.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/optional_services.h"
#include "Ergolink/core/stats_store.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;

class LiveRecord : public ::testing::Test {
protected:
    void SetUp() override { InitComStuff(); }
};

TEST_F(LiveRecord, StoreKeepsValuesThatAreNotMeasured) {
    StoreStats(12.5f, 80, 130, 210, 40, 5);
    {
        // The flag is cleared so that the next store has to raise it again, even though it brings
        // no measured value. The inner block releases the mutex before StoreStats is called, which
        // could otherwise block on a lock this thread holds.
        std::lock_guard<std::mutex> guard(g_csStats);
        g_ComStuff.bNewData = false;
    }
    // -1 means not measured for every value but the turn, where negative numbers are real
    // readings. That is why turn has its own marker, and why -9998 below is stored like any other
    // turn.
    StoreStats(-1, -1, -1, -1, kTurnNotMeasured, -1);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 12.5f);
    EXPECT_EQ(HLDXGetCadence(0), 80);
    EXPECT_EQ(HLDXGetHR(0), 130);
    EXPECT_EQ(HLDXGetWatts(0), 210);
    EXPECT_EQ(HLDXGetTurn(0), 40);
    EXPECT_EQ(HLDXGetGear(0), 5);
    EXPECT_EQ(HLDXGetNewDataFlag(), 1);

    StoreStats(-1, -1, -1, -1, -9998, -1);
    EXPECT_EQ(HLDXGetTurn(0), -9998);
}

TEST_F(LiveRecord, HubBikesHaveTheirOwnEntries) {
    StoreMultiStats(3, 18.0f, 90, 150, 250, -20, 7);
    // Stored after bike 3 and with other values, so a write to the wrong entry would show in the
    // checks on bike 3.
    StoreMultiStats(0, 10.0f, 60, 100, 90, 0, 2);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(3), 18.0f);
    EXPECT_EQ(HLDXGetCadence(3), 90);
    EXPECT_EQ(HLDXGetHR(3), 150);
    EXPECT_EQ(HLDXGetWatts(3), 250);
    EXPECT_EQ(HLDXGetTurn(3), -20);
    EXPECT_EQ(HLDXGetGear(3), 7);
    EXPECT_EQ(g_MultiComStuff[3].bNewData, 1);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 10.0f);

    HLDXSetGradeValue(4.5f, 3);
    HLDXSetGradeValue(-1.0f, 0);
    EXPECT_FLOAT_EQ(HLDXGetGradeValue(3), 4.5f);
    EXPECT_FLOAT_EQ(HLDXGetGradeValue(0), -1.0f);
    HLDXSetButton(4, 3);
    EXPECT_EQ(HLDXGetButton(3), 4);
    EXPECT_EQ(HLDXGetButton(0), 0);
}

TEST_F(LiveRecord, BikeIndexesOutsideTheTableAreRefused) {
    // The last entry is 31, so 32 is the first index past the end; -1 covers the other side.
    for (int bike : {-1, 32, 1000}) {
        SCOPED_TRACE(bike);
        StoreMultiStats(bike, 20.0f, 90, 150, 250, 10, 7);
        HLDXSetSpeed(20.0f, bike);
        HLDXSetGradeValue(5.0f, bike);
        HLDXSetButton(9, bike);
        // Returns the gear it was given even when the bike is refused, so the result does not tell
        // a caller whether it was stored.
        EXPECT_EQ(HLDXSetGear(7, bike), 7);
        EXPECT_FLOAT_EQ(HLDXGetSpeed(bike), 0.0f);
        EXPECT_FLOAT_EQ(HLDXGetGradeValue(bike), 0.0f);
        EXPECT_EQ(HLDXGetHR(bike), 0);
        EXPECT_EQ(HLDXGetButton(bike), 0);
    }
    // Nothing reached the main record or the last entry.
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_FLOAT_EQ(HLDXGetSpeed(31), 0.0f);
}

TEST_F(LiveRecord, SetTurnIgnoresItsSecondArgument) {
    HLDXSetTurn(-55, 4);
    EXPECT_EQ(HLDXGetTurn(0), -55);
    EXPECT_EQ(HLDXGetTurn(4), 0);
}

TEST_F(LiveRecord, WattsGettersReportPower) {
    ComStuffSetAge(44);
    ComStuffSetMaxHR(185);
    StoreStats(-1, -1, -1, 230, kTurnNotMeasured, -1);
    g_MultiComStuff[2].nDebugWatts = 199;
    // Bike 7 was given no power, so the 230 comes from the main record whatever the index.
    EXPECT_EQ(HLDXGetSmoothedWatts(7), 230);
    EXPECT_EQ(HLDXGetNoFeedbackLoopDebugWatts(0), 230);
    // Here the index does matter: 0 reads the main record's power, 2 reads its own nDebugWatts,
    // and 40, outside the table, gives 0.
    EXPECT_EQ(HLDXGetNoFeedbackLoopDebugWatts(2), 199);
    EXPECT_EQ(HLDXGetNoFeedbackLoopDebugWatts(40), 0);
}

TEST_F(LiveRecord, FirstBeatDataOnlyWhileTheAnalysisIsOn) {
    const int outputs[7] = {1, 2, 3, 4, 5, 6, 7};
    StoreFirstBeatData(outputs);
    // Filled with -9 so that a write made while the analysis is off would show.
    int32_t buffer[7] = {-9, -9, -9, -9, -9, -9, -9};
    EXPECT_EQ(HLDXGetFirstBeatData(buffer), 0);
    EXPECT_EQ(buffer[0], -9);
    ComStuffEnableFirstbeat(true);
    EXPECT_NE(HLDXGetFirstBeatData(buffer), 0);
    EXPECT_EQ(buffer[6], 7);
}

TEST_F(LiveRecord, BodyWeightInEitherUnit) {
    // The setter returns the number passed in and fills both units: 70 kg is about 154.3 lb and is
    // kept as 154, while 150 lb is about 68.04 kg and is kept as 68.
    EXPECT_EQ(ComStuffSetBodyWeight(70, true), 70);
    EXPECT_EQ(g_ComStuff.nWeightLb, 154);
    EXPECT_EQ(g_ComStuff.nWeightKg, 70);
    EXPECT_TRUE(g_ComStuff.bWeightInKg);
    ComStuffSetBodyWeight(150, false);
    EXPECT_EQ(g_ComStuff.nWeightLb, 150);
    EXPECT_EQ(g_ComStuff.nWeightKg, 68);
    EXPECT_FALSE(g_ComStuff.bWeightInKg);
}

TEST_F(LiveRecord, DeviceAndPortSettersResetTheHubConfiguration) {
    g_Hub16_to_1Config.configRead = 1;
    g_Hub16_to_1Config.numBikes = 3;
    // A new device only marks the configuration as unread and keeps the bike count; it takes a new
    // port to set the count to 0.
    EXPECT_EQ(ComStuffSetDeviceID(51), 51);
    EXPECT_EQ(g_Hub16_to_1Config.configRead, 0);
    EXPECT_EQ(g_Hub16_to_1Config.numBikes, 3);
    EXPECT_EQ(ComStuffSetCOMPort(4), 4);
    EXPECT_EQ(g_Hub16_to_1Config.numBikes, 0);
    EXPECT_EQ(g_ComStuff.nComPort, 4);
}

TEST_F(LiveRecord, HubExportsWithoutTheHub) {
    ComStuffSetDeviceID(5);
    // Without the hub, calls about a single bike give -5 and the stop gives -46, yet start and
    // polling return 0. A 0 from Start16_to_1 is therefore no sign that a hub is running.
    EXPECT_EQ(Remove_16_to_1_Bike(1), -5);
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(1, 2, 3), -5);
    EXPECT_EQ(Get16_to_1_BikeEnabled(0), -5);
    EXPECT_EQ(Stop16_to_1(), -46);
    EXPECT_EQ(Start16_to_1(), 0);
    EXPECT_EQ(StartPollingBikes16_to_1(), 0);
    uint8_t block[268];
    EXPECT_EQ(Get_16_to_1_Config(block), 0);
}

TEST_F(LiveRecord, SteeringCalibration) {
    const uint16_t left = 1200, centre = 30000, right = 61000, scale = 0x4000;
    MovantrisSetSteeringCalibration(&left, &centre, &right, &scale);
    EXPECT_FALSE(MovantrisSetCalibratingSteering(false));
    int l = 0, c = 0, r = 0, s = 0;
    MovantrisGetSteeringCalibration(&l, &c, &r, &s);
    EXPECT_EQ(l, 1200);
    EXPECT_EQ(r, 61000);

    // Switching calibration on overwrites the stored ends with crossed ones, left at 65000 and
    // right at 0, and the scale with 0x7FFF. Switching it off, as above, leaves the stored values
    // alone.
    EXPECT_TRUE(MovantrisSetCalibratingSteering(true));
    MovantrisGetSteeringCalibration(&l, nullptr, &r, &s);
    EXPECT_EQ(l, 65000);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s, 0x7FFF);
    // A null pointer skips that value, in the setter as in the getter, so the centre can be
    // written and read on its own.
    MovantrisSetSteeringCalibration(nullptr, &centre, nullptr, nullptr);
    MovantrisGetSteeringCalibration(nullptr, &c, nullptr, nullptr);
    EXPECT_EQ(c, 30000);
}

TEST_F(LiveRecord, HardwareIdsOnASerialDevice) {
    ComStuffSetDeviceID(5);
    int out = 77;
    // The error is the device ID less 601, here -596, so it differs from device to device. The
    // output is left as it was.
    EXPECT_EQ(MovantrisGetHardwareID(1, &out), 5 - 601);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(MovantrisSetHardwareID(1, 1234), 5 - 601);
    EXPECT_EQ(MovantrisClearHardwareID(1), 5 - 601);
}

TEST_F(LiveRecord, SampleRingFillsEmptyEntriesThenShifts) {
    clearSampleRings();
    // The first sample fills all ten places, so an average is not pulled down by empty ones. After
    // that each push drops the oldest at index 0 and puts the newest at index 9.
    pushSample(g_nLast10HRs, 100);
    for (int v : g_nLast10HRs) EXPECT_EQ(v, 100);
    pushSample(g_nLast10HRs, 110);
    EXPECT_EQ(g_nLast10HRs[0], 100);
    EXPECT_EQ(g_nLast10HRs[9], 110);
    EXPECT_EQ(g_nLast10HRs[8], 100);
    // -1 marks an empty place, and a push to the heart rate ring leaves the speed ring empty.
    EXPECT_FLOAT_EQ(g_fLast10Speeds[3], -1.0f);
}

}  // namespace

namespace {

// The hooks in the test below are lambdas that capture nothing, so they can only count through
// globals.
int g_keyEvents = 0;
int g_restarts = 0;

TEST(SessionForwarders, KeysRestartAndIdleContinuation) {
    using namespace ergolink;
    InitComStuff();
    // The hook is in place before either key event, so the count of 0 shows that device 0 does not
    // forward keys, while device 118 does.
    optionalServices().skate.keyEvent = [](int, int) { ++g_keyEvents; };
    ComStuffSetDeviceID(0);
    ComStuffSetKeyDownEvent(0x20, 0x1230);
    EXPECT_EQ(g_keyEvents, 0);
    ComStuffSetDeviceID(118);
    ComStuffSetKeyDownEvent(0x20, 0x1230);
    EXPECT_EQ(g_keyEvents, 1);
    optionalServices().skate.keyEvent = nullptr;

    // The services outlive this test, so the old hook is kept and put back; otherwise later
    // restarts would call the counter.
    const auto previousRestart = optionalServices().heartRate.restart;
    optionalServices().heartRate.restart = [] { ++g_restarts; };
    // With the analysis off the restart must not reach the heart rate service; the same call after
    // ComStuffEnableFirstbeat does.
    MovantrisComRestart();
    EXPECT_EQ(g_restarts, 0);
    ComStuffEnableFirstbeat(true);
    MovantrisComRestart();
    EXPECT_EQ(g_restarts, 1);
    optionalServices().heartRate.restart = previousRestart;

    EXPECT_EQ(NoDialogsContinueConnecting(), 0);
    EXPECT_EQ(GetVersionInfo(), 20010);
}

}  // namespace
