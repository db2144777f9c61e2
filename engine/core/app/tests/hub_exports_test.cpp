/*
 * Checks the hub functions from two sides: the exact calls they make to the recording library, and
 * the selection and port they leave in the registry. The fixture begins with no hub selected and
 * port 2. The tests select and deselect the hub, move its port, give the recorder a configuration
 * block to answer from, and send arguments through to the library. Results the recorder should
 * give are set before the call that asks for them.
 */
#include "Ergolink/core/hub_config.h"
#include "engine/core/app/tests/engine_start_fixture.h"
#include "engine/mp/mp_exports.h"

#include <cstring>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// The hub's start sequence: the library on no window, fixed rider values, the hub
// and its port, then the start and, when it started, the gears.
std::vector<std::string> hubStart(const std::string& dataPath, int port, bool started) {
    // The data path and the port are the parts that vary. The list ends at the start call, 20
    // entries, when the start fails, and has 22 with the two gear calls.
    std::vector<std::string> calls = {"InitErgolink(null, " + dataPath + ")",
                                      "ComStuffSetSport(0)",
                                      "ComStuffSetDeviceID(51)",
                                      "ComStuffSetSteering(0)",
                                      "ComStuffSetWheelCir(0)",
                                      "ComStuffSetJoystickSteering(0)",
                                      "ComStuffSetReverseSteering(0)",
                                      "ComStuffSetCOMPort(" + std::to_string(port) + ")",
                                      "ComStuffSetTurnMultiplier(0)",
                                      "ComStuffSetDeadZone(0)",
                                      "ComStuffSetBodyWeight(180, 0)",
                                      "ComStuffSetAge(48)",
                                      "ComStuffSetMaxHR(180)",
                                      "ComStuffSetHeightInCM(182)",
                                      "ComStuffSetGender(1)",
                                      "ComStuffSetActivityLevel(7)",
                                      "ComStuffSetExternalSteeringDevice(0)",
                                      "ComStuffSetExternalHRDevice(0)",
                                      "ComStuffEnableFirstbeat(0)",
                                      "MovantrisComStart(1, 1)"};
    if (started) {
        calls.push_back("ComStuffSetHasGearButtons(1)");
        calls.push_back("HLDXSetGear(1, 0)");
    }
    return calls;
}

// Every test begins with device 0, so the hub counts as not selected, and with port 2 in the
// registry; the calls made while storing them are dropped.
class HubExports : public EngineStartTest {
protected:
    HubExports() {
        storeSettings([](MV2Game& e) {
            e.GlobalData->SpinAdminEquipID = 0;
            e.GlobalData->SpinAdminComPort = 2;
        });
        recordingEquipment().reset();
    }
    // The selection and port as the registry holds them now (read back into the record).
    std::pair<int, int> stored() {
        // The read overwrites the live record, so a value that was changed in memory but not
        // stored is lost here. The selected-hub test relies on that to tell the two apart.
        engine()->ReadRegistryGlobalData(-1);
        return {engine()->GlobalData->SpinAdminEquipID, engine()->GlobalData->SpinAdminComPort};
    }
    // This is a reference into the live record and not a copy, so it is used at once to build a
    // list.
    const std::string& dataPath() { return engine()->GlobalData->DataPath; }
};

TEST_F(HubExports, PortOfAHubNotSelectedIsStoredAndPassedOnEveryTime) {
    // Port 2 is the one already stored and 5 is new, yet both give the same single call: with no
    // hub selected the old port is not compared with the new one.
    for (int port : {2, 5}) {
        recordingEquipment().reset();
        MV2KT_16_to_1_SetComPort(port);
        EXPECT_EQ(calls(), (std::vector<std::string>{"ComStuffSetCOMPort(" + std::to_string(port) + ")"}));
        EXPECT_EQ(stored(), std::make_pair(0, port));
    }
    EXPECT_EQ(MV2KT_16_to_1_GetComPort(), 5);
    // Setting a port does not select the hub.
    EXPECT_FALSE(MV2KT_16_to_1_GetIsUsed());
}

TEST_F(HubExports, SelectedHubRestartsOnANewPortOnly) {
    MV2KT_16_to_1_Use(true);
    // The device ID is sent once by the selection itself, ahead of the start sequence, which sends
    // it again. The next check therefore compares from InitErgolink on.
    EXPECT_EQ(calls().front(), "ComStuffSetDeviceID(51)");
    EXPECT_EQ(callsFrom("InitErgolink"), hubStart(dataPath(), 2, true));
    EXPECT_TRUE(MV2KT_16_to_1_GetIsUsed());
    EXPECT_EQ(stored(), std::make_pair(51, 2));

    // The same port: nothing at all, not even the registry.
    engine()->GlobalData->SpinAdminComPort = 3;
    recordingEquipment().reset();
    MV2KT_16_to_1_SetComPort(3);
    EXPECT_TRUE(calls().empty());
    // The record said 3 while the registry still held 2. Reading 2 back shows that nothing was
    // written, and it also puts the record at 2, so that 6 below is a new port.
    EXPECT_EQ(stored(), std::make_pair(51, 2));

    // A new port: stop, shut down and start again there; a failed start sets no gears.
    recordingEquipment().comStartResults = {102};
    MV2KT_16_to_1_SetComPort(6);
    std::vector<std::string> expected = {"MovantrisComStop()", "ShutdownErgolink()"};
    const std::vector<std::string> start = hubStart(dataPath(), 6, false);
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_EQ(calls(), expected);
    // The new port is kept in the registry although the start on it failed.
    EXPECT_EQ(stored(), std::make_pair(51, 6));
}

TEST_F(HubExports, DeselectingStopsTheLibraryEvenWhenItDoesNotRun) {
    MV2KT_16_to_1_Use(false);
    // Nothing was selected before, but the stop and shutdown are sent all the same, and the device
    // ID is cleared after them.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"MovantrisComStop()", "ShutdownErgolink()", "ComStuffSetDeviceID(0)"}));
    EXPECT_EQ(stored(), std::make_pair(0, 2));
    // The neighbours of 51 show that the selection is tested for that exact code, not for a range
    // or for being non-zero.
    for (int code : {50, 52, 0}) {
        engine()->GlobalData->SpinAdminEquipID = code;
        EXPECT_FALSE(MV2KT_16_to_1_GetIsUsed()) << code;
    }
}

TEST_F(HubExports, ConfigurationQueriesReadTheWholeBlockEachTime) {
    // Without a configuration every query gives its failure value.
    recordingEquipment().hubConfigResult = 0;
    EXPECT_EQ(MV2KT_16_to_1_GetLocation(), -1);
    EXPECT_EQ(MV2KT_16_to_1_GetNetwork(), -1);
    EXPECT_EQ(MV2KT_16_to_1_GetUnits(), -1);
    EXPECT_EQ(MV2KT_16_to_1_GetNumBikes(), -1);
    EXPECT_EQ(MV2KT_16_to_1_GetLastUsedSlot(), -1);
    EXPECT_FALSE(MV2KT_16_to_1_BikeExists(0));
    // The old text shows that a failed query empties the buffer. The first check compares
    // pointers: the function returns the caller's own buffer.
    char text[10] = "kept";
    EXPECT_EQ(MV2KT_16_to_1_GetBikeIDString(0, text), text);
    EXPECT_STREQ(text, "");

    ergolink::Hub16_to_1Config c{};
    c.configRead = 1;
    c.version = 1;
    c.location = 1;
    c.network = 7;
    c.pounds = 1;
    // Two bikes with 1 as the last used slot, while the loop below marks three slots as present.
    // Slot 2 thus holds an entry that the queries must ignore.
    c.numBikes = 2;
    c.lastUsedSlot = 1;
    for (int j = 0; j < 3; ++j) {
        c.slots[j].present = 1;
        std::snprintf(c.slots[j].idText, sizeof c.slots[j].idText, "12 34 5%d", j);
    }
    recordingEquipment().hubConfigResult = 1;
    recordingEquipment().hubConfig.assign(reinterpret_cast<const uint8_t*>(&c),
                                          reinterpret_cast<const uint8_t*>(&c) + sizeof c);
    // Clears just the call list; a full reset here could drop the configuration set above.
    recordingEquipment().calls.clear();
    EXPECT_EQ(MV2KT_16_to_1_GetLocation(), 1);
    EXPECT_EQ(MV2KT_16_to_1_GetNetwork(), 7);
    EXPECT_EQ(MV2KT_16_to_1_GetUnits(), 1);
    EXPECT_EQ(MV2KT_16_to_1_GetNumBikes(), 2);
    EXPECT_EQ(MV2KT_16_to_1_GetLastUsedSlot(), 1);
    EXPECT_EQ(calls().size(), 5u) << "each query asks the library anew";
    EXPECT_TRUE(MV2KT_16_to_1_BikeExists(1));
    EXPECT_STREQ(MV2KT_16_to_1_GetBikeIDString(1, text), "12 34 51");
    // Above the last used slot, whatever the entry holds; and slots outside the table.
    for (int slot : {2, 16, -1}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(MV2KT_16_to_1_BikeExists(slot));
        // Filled again for each slot, or the empty text left by the slot before would pass the
        // check.
        std::strcpy(text, "kept");
        EXPECT_STREQ(MV2KT_16_to_1_GetBikeIDString(slot, text), "");
    }
}

TEST_F(HubExports, PassesGoToTheLibraryWithTheirArgumentsInOrder) {
    // An unusual negative value shows that the integer results come back unchanged.
    recordingEquipment().hubResult = -5;
    recordingEquipment().cadence = -5;  // what each bike's getters report
    EXPECT_EQ(MV2KT_16_to_1_AddBike("12", "34", "56"), -5);
    // The recorder writes the bytes in decimal: 0x12, 0x34 and 0x56 appear as 18, 52 and 86.
    EXPECT_EQ(MV2KT_16_to_1_AddBikeUsingHexID(0x12, 0x34, 0x56), -5);
    EXPECT_EQ(MV2KT_16_to_1_RemoveBike(3), -5);
    EXPECT_EQ(MV2KT_16_to_1_SetBikeEnabled(2, true), -5);
    EXPECT_EQ(MV2KT_16_to_1_GetBikeEnabled(2), -5);
    EXPECT_EQ(MV2KT_16_to_1_Stop(), -5);
    EXPECT_TRUE(MV2KT_16_to_1_Start());
    EXPECT_TRUE(MV2KT_16_to_1_ResetConfiguration(1, 4, 0));
    // The slot comes first here but last in the library's call, which is recorded as (2.5, 3).
    MV2KT_16_to_1_SetGrade(3, 2.5f);
    EXPECT_EQ(MV2KT_16_to_1_GetCadence(7), -5);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "Add_16_to_1_BikeUsingAsciiID(12, 34, 56)", "Add_16_to_1_BikeUsingHexID(18, 52, 86)",
                           "Remove_16_to_1_Bike(3)", "Set16_to_1_BikeEnabled(2, 1)", "Get16_to_1_BikeEnabled(2)",
                           "Stop16_to_1()", "StartPollingBikes16_to_1()", "Set_16_to_1_Config(1, 4, 0)",
                           "HLDXSetGradeValue(2.5, 3)", "HLDXGetCadence(7)"}));
}

TEST_F(HubExports, SlotGradesNeedTheMultiplayerSession) {
    float grades[32];
    // No session runs in this test. The marker value shows that the array is then left untouched
    // and not filled with zeros, while the query for a single slot gives 0, also for slot 40
    // beyond the array's 32 entries.
    for (float& g : grades) g = 9.5f;
    MV2KT_GetAllBikeGrades(grades);
    for (float g : grades) EXPECT_EQ(g, 9.5f);
    EXPECT_EQ(MV2KT_16_to_1_GetGrade(0), 0.0f);
    EXPECT_EQ(MV2KT_16_to_1_GetGrade(40), 0.0f);
}

}  // namespace
}  // namespace mv2::core::testing
