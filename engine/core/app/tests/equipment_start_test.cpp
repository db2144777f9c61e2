/*
 * Compares the text of the calls that the equipment start makes to a recording library with the
 * exact lists expected, arguments and order included. The fixture fills the settings by hand; the
 * tests then vary the device type with its capability bits, the external steering, and the exhibit
 * and gear settings, or run the group-training start. The engine singleton and the recorder keep
 * their state between the cases of a loop, so the recorder is reset before a case acts.
 */
#include "engine/core/form/equipment_start.h"
#include "engine/core/app/tests/engine_start_fixture.h"

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// The equipment start on records in memory: the settings table, then the start by
// the machine's kind.
class EquipmentStart : public EngineStartTest {
protected:
    // The registry is read first and the chosen values are written over the records afterwards, so
    // that no read can replace them. The recorder is reset last, which keeps calls made during the
    // setup out of the tests' lists.
    EquipmentStart() {
        MV2Game* e = MV2Game::Instance();
        e->ReadRegistryGlobalData(-1);
        e->ReadRegistryPersonalData(1);
        e->ReadRegistryGameData();
        e->EquipData = std::make_unique<_EquipmentStruct>();
        e->GameData->GradeType = 0;
        e->PersonalData->FTLastHeight = 70;
        // Starts at 2 so that the change to 1 made for device 601 can be seen.
        e->EquipData->TurnMult = 2.0f;
        e->EquipData->RawSteeringMaxLeft = 100;
        e->EquipData->RawSteeringCenter = 500;
        e->EquipData->RawSteeringMaxRight = 900;
        e->EquipData->RawSteeringScale = 70000;  // more than the library's 16 bits take
        // Three different IDs, so that a swapped channel shows: speed is expected at index 0,
        // heart rate at 1 and cadence at 2.
        e->EquipData->SpeedChannelID = 11;
        e->EquipData->HRChannelID = 22;
        e->EquipData->CadenceChannelID = 33;
        recordingEquipment().reset();
    }
    // The calls after the settings table.
    std::vector<std::string> byKind() { return callsFrom("MovantrisGetEquipCaps"); }
};

TEST_F(EquipmentStart, EachKindOfMachineStartsItsOwnWay) {
    // The raw scale of 70000 is expected as 65535, held at the 16-bit limit; merely cut to 16 bits
    // it would wrap to 70000 - 65536 = 4464.
    const std::vector<std::string> calibrated = {"MovantrisSetSteeringCalibration(100, 500, 900, 65535)",
                                                 "MovantrisSetHardwareID(0, 11)", "MovantrisSetHardwareID(1, 22)",
                                                 "MovantrisSetHardwareID(2, 33)", "MovantrisComStart(1, 1)"};
    struct Case {
        const char* name;
        int deviceType;
        uint16_t caps;
        std::vector<std::string> calls;  // after MovantrisGetEquipCaps
    } cases[] = {
        {"ANT sensors", 38, 0x1000, calibrated},
        {"USB steering", 116, 0x0000, calibrated},
        {"other device", 601, 0x0000, {}},
        {"started at once", 12, 0x1000, {"MovantrisComStart(1, 1)"}},
        {"tested before the course loads", 13, 0x0000, {"MovantrisComStart(1, 0)"}},
        {"values from elsewhere", 99, 0x2000, {}},
    };
    // This list is put together after the table because two calls of its own go before the five
    // shared ones, which makes seven after the capability query.
    cases[2].calls = {"ComStuffSetWheelCir(914)", "ComStuffSetTurnMultiplier(1)"};
    cases[2].calls.insert(cases[2].calls.end(), calibrated.begin(), calibrated.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the previous case's calls would still be in the list. The capabilities
        // are entered after it, under the case's device type.
        recordingEquipment().reset();
        recordingEquipment().capabilities[c.deviceType] = c.caps;
        engineStart().deviceType = c.deviceType;
        const EquipmentStartResult result = StartRideEquipment();
        std::vector<std::string> expected = {"MovantrisGetEquipCaps(" + std::to_string(c.deviceType) + ")"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(byKind(), expected);
        // The class is the top four bits of the capability word, kept in place and not shifted
        // down: 0x1000 stays 0x1000.
        EXPECT_EQ(result.capabilityClass, c.caps & 0xF000);
        EXPECT_TRUE(engineStart().equipmentOpened);
    }
    // The cases share one record, so the 1 set for device 601 is still there after the three cases
    // that follow it.
    EXPECT_EQ(engine()->EquipData->TurnMult, 1.0f) << "device 601 rides with a steering gain of 1";
    // The recorder holds just the last case's calls by now. The height is sent with the settings
    // table, before the capability query, so byKind leaves it out: 70 * 2.54 = 177.8, cut to 177.
    EXPECT_TRUE(recordingEquipment().called("ComStuffSetHeightInCM(177)")) << "70 inches";
}

TEST_F(EquipmentStart, ExternalSteeringTakesTheSteeringFromTheKeyboard) {
    // An external device takes over the steering alone; the speed must still come from the
    // keyboard.
    engine()->EquipData->ExternalSteering = 2;
    StartRideEquipment();
    EXPECT_FALSE(engineStart().keyboardSteering);
    EXPECT_TRUE(engineStart().keyboardSpeed);
}

TEST_F(EquipmentStart, GearsFollowTheExhibitOrTheRidersFixedGear) {
    _GameStruct& game = *engine()->GameData;
    _GlobalDataStruct& global = *engine()->GlobalData;
    // The exhibit's gear is passed on as it is, 4 as 4, while the rider's fixed gear goes out one
    // higher, 6 as 7. Both turn the grade type to 0. The exhibit without a gear makes no calls and
    // takes type 3. With type 1 nothing is sent or changed, even though a fixed gear of 6 is set.
    struct Case {
        const char* name;
        bool exhibit;
        int kardosaGear, gradeType, fixedGear;
        std::vector<std::string> calls;
        int gradeTypeAfter;
    } cases[] = {
        {"exhibit, constant grade", true, 0, 2, 0, {}, 3},
        {"exhibit, fixed gear", true, 4, 2, 0, {"ComStuffSetHasGearButtons(1)", "HLDXSetGear(4, 0)"}, 0},
        {"rider's fixed gear", false, 0, 2, 6, {"ComStuffSetHasGearButtons(1)", "HLDXSetGear(7, 0)"}, 0},
        {"the library shifts", false, 0, 1, 6, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordingEquipment().reset();
        global.KardosaMode = c.exhibit;
        global.KardosaFixedGear = c.kardosaGear;
        global.KardosaConstantGrade = 2.5f;
        // SetUpGears writes this field, so it is set again for each case: the first one turns 2
        // into 3.
        game.GradeType = c.gradeType;
        game.FixedGear = c.fixedGear;
        SetUpGears();
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(game.GradeType, c.gradeTypeAfter);
    }
    // The exhibit's constant grade has been copied into the game record, and the two cases without
    // the exhibit leave it there.
    EXPECT_EQ(game.ConstantGrade, 2.5f);
}

TEST_F(EquipmentStart, GroupTrainingStartsTheHubWithFixedRiderValues) {
    storeSettings([](MV2Game& e) {
        e.GlobalData->SpinAdminEquipID = 51;
        e.GlobalData->SpinAdminComPort = 4;
    });
    recordingEquipment().reset();
    // A status of 0 means that the library started; the function then returns the gear and not the
    // status.
    recordingEquipment().comStartResults = {0};
    EXPECT_EQ(MV2KT_InitializeForDirector(-1), 1) << "the gear it set";
    const std::string dataPath = engine()->GlobalData->DataPath;
    // Device 51 and port 4 come from the stored settings, while the rider values are fixed: the
    // height is 182, not the 177 that the fixture's 70 inches would give.
    EXPECT_EQ(calls(), (std::vector<std::string>{"InitErgolink(null, " + dataPath + ")",
                                                 "ComStuffSetSport(0)",
                                                 "ComStuffSetDeviceID(51)",
                                                 "ComStuffSetSteering(0)",
                                                 "ComStuffSetWheelCir(0)",
                                                 "ComStuffSetJoystickSteering(0)",
                                                 "ComStuffSetReverseSteering(0)",
                                                 "ComStuffSetCOMPort(4)",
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
                                                 "MovantrisComStart(1, 1)",
                                                 "ComStuffSetHasGearButtons(1)",
                                                 "HLDXSetGear(1, 0)"}));
    const _GlobalDataStruct& g = *engine()->GlobalData;
    EXPECT_EQ(g.GSGameName, "Group Training Session");
    EXPECT_TRUE(g.GSSpectator);
    EXPECT_EQ(g.GSHostPort, 27520);
    EXPECT_EQ(g.GSStartNextToIndex, -1);

    recordingEquipment().reset();
    recordingEquipment().comStartResults = {102};
    EXPECT_EQ(MV2KT_InitializeForDirector(-1), 102) << "a failed start gives its status";
    // This holds only because of the reset before the second run, since the first run did set gear
    // 1.
    EXPECT_FALSE(recordingEquipment().called("HLDXSetGear(1, 0)"));
}

}  // namespace
}  // namespace mv2::core::testing
