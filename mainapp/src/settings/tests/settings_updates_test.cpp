/*
 * Checks how messages from the menus change the stored settings. Each test builds a small XML
 * element, parses it and hands it to one SettingsUpdates object working on the inherited context
 * and lists. The test then reads the game records back and looks at what the shell was sent in
 * answer. Steps within a test build on each other: a later message starts from the values the
 * earlier ones stored.
 */
#include "mainapp/src/settings/settings_updates.h"

#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/settings/tests/lists_fixture.h"

#include <tinyxml2.h>

namespace mv2::mainapp::testing {
namespace {

class UpdatesTest : public ListsTest {
protected:
    // Applies the first element of a menu message as the dispatcher hands it over.
    bool apply(const std::string& xml) {
        // The parsed document lives only for this call, and the element handed to the updates
        // points into it.
        tinyxml2::XMLDocument document;
        // The ASSERT_ macros can't be used in a function that returns a value, so a parse failure
        // is only recorded here and the null check below keeps an empty document from being
        // dereferenced.
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        const tinyxml2::XMLElement* update = document.FirstChildElement();
        return update && updates.ApplyDataUpdateFromUI(*update);
    }
    // A setting with one parameter.
    bool set(const std::string& id, const std::string& name, const std::string& value) {
        // The parts are pasted in without escaping, so they must not hold quotes, & or <.
        return apply("<dataUpdate id=\"" + id + "\"><param name=\"" + name + "\" value=\"" + value +
                     "\" /></dataUpdate>");
    }
    // Searches everything sent so far in the test, so a match says nothing about order or about
    // which step sent it.
    bool sentContains(const std::string& text) const { return shell.allSent().find(text) != std::string::npos; }

    // The base class is built first and destroyed last, so the inherited context and lists outlive
    // this object.
    SettingsUpdates updates{context, lists};
};

TEST_F(UpdatesTest, SwitchingToMetricConvertsTheWeightOnce) {
    game->PersonalData->UserWeight = 150;
    ASSERT_TRUE(set("setMetric", "metric", "true"));
    // 150 lb are about 68.04 kg, stored as the whole number 68. A second conversion of the same
    // value would give 31, which the repeated message below would reveal.
    EXPECT_EQ(game->PersonalData->UserWeight, 68);
    ASSERT_TRUE(set("setMetric", "metric", "true"));
    EXPECT_EQ(game->PersonalData->UserWeight, 68) << "already metric";
    ASSERT_TRUE(set("setMetric", "metric", "false"));
    // 68 kg are 149.91 lb, so the way back has to round to the nearest pound; truncation would
    // give 149.
    EXPECT_EQ(game->PersonalData->UserWeight, 150);
    EXPECT_FALSE(game->GameData->MetricUnits);

    game->GameData->MetricUnits = true;
    // The message carries pounds although the record is metric, so 150.0 has to be stored as 68.
    ASSERT_TRUE(set("setWeightInLbs", "userWeight", "150.0"));
    EXPECT_EQ(game->PersonalData->UserWeight, 68);
    // The page gets the stored weight converted back, 68 * 2.2046 = 149.9128, and not the 150 that
    // was entered.
    EXPECT_TRUE(sentContains(R"(<dataUpdate id="weightInLbs" type="float" value="149.9128" />)"))
        << "the profile page is sent again";
}

TEST_F(UpdatesTest, ProfileValuesAreStoredInTheRecordsUnits) {
    ASSERT_TRUE(set("setBirthdate", "mmddyyyyDate", "03/01/2004"));
    // Year * 1000 + day of the year: March 1 is day 31 + 29 + 1 = 61 in the leap year 2004 and day
    // 60 in 2003.
    EXPECT_EQ(game->PersonalData->Birthday, 2004061);
    ASSERT_TRUE(set("setBirthdate", "mmddyyyyDate", "03-01-2003"));
    EXPECT_EQ(game->PersonalData->Birthday, 2003060);
    EXPECT_FALSE(set("setBirthdate", "mmddyyyyDate", "2003")) << "a date too short to read changes nothing";
    EXPECT_EQ(game->PersonalData->Birthday, 2003060);

    ASSERT_TRUE(apply(R"(<dataUpdate id="setTargetHRZones">
        <zone rate="190" /><zone rate="170" /><zone rate="150" /><zone rate="130" /><zone rate="100" />
    </dataUpdate>)"));
    const _PersonalDataStruct& p = *game->PersonalData;
    EXPECT_EQ(p.MaxHR, 190);
    // The first rate is the maximum and the next three are the upper limits. A lower limit is the
    // next zone's upper limit plus one (150 + 1 = 151, 130 + 1 = 131), except the last, which is
    // the fifth rate itself.
    EXPECT_EQ((std::vector<int>{p.HRHiTarget0, p.HRHiTarget1, p.HRHiTarget2}), (std::vector<int>{170, 150, 130}));
    EXPECT_EQ((std::vector<int>{p.HRLoTarget0, p.HRLoTarget1, p.HRLoTarget2}), (std::vector<int>{151, 131, 100}));

    ASSERT_TRUE(apply(R"(<dataUpdate id="setTargetHRZones"><zone rate="180" /></dataUpdate>)"));
    EXPECT_EQ(p.MaxHR, 180);
    EXPECT_EQ(p.HRLoTarget2, 0) << "missing zones are 0";
}

TEST_F(UpdatesTest, APacerListFillsTheSelectedCoursesRidersAndClearsTheRest) {
    tempRoot.writeFile("Courses.txt", std::string(kRowCourses));
    game->GameData->RegistryCourseID = 0;
    CharacterBlock& riders = context.tables[0].characters;
    // Every rider from 1 up is filled with old values, so that both overwriting and clearing can
    // be seen. The first pacer of a list goes to index 1.
    for (int n = 1; n < kCharacterCount; ++n) {
        riders[n].Pacer = true;
        riders[n].Name = "old";
        riders[n].File = "old.m2p";
    }
    ASSERT_TRUE(apply(R"(<dataUpdate id="pacerList">
        <pacer name="Ghost" type="pastPerformance" gender="male" ppf="Morning.m2p" />
        <pacer name="Steady" type="constantSpeed" gender="female" speed="12.57" />
    </dataUpdate>)"));
    EXPECT_TRUE(riders[1].Pacer);
    // The message names only the file; the folder comes from the selected course, index 0, whose
    // section is rw2-001.
    EXPECT_EQ(riders[1].File, "courses\\rw2-001\\Morning.m2p") << "a ride inside the course's folder";
    EXPECT_EQ(riders[1].Gender, 1);
    // 12.57 * 10 = 125.7 becomes 125; rounding would give 126.
    EXPECT_EQ(riders[2].Speed, 125) << "tenths, truncated";
    EXPECT_EQ(riders[2].Gender, 0);
    EXPECT_TRUE(riders[2].File.empty());
    for (int n = 3; n < kCharacterCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(riders[n].Pacer);
        // A cleared rider gets 999 rather than 0, the same speed as a pacer without a usable ride
        // in the next test.
        EXPECT_EQ(riders[n].Speed, 999);
        EXPECT_TRUE(riders[n].Name.empty());
        EXPECT_TRUE(riders[n].File.empty());
    }
    EXPECT_TRUE(shell.sent.empty()) << "no list is sent again";
}

TEST_F(UpdatesTest, APacerRideIsAFileNameInsideTheCoursesFolderNeverAPath) {
    game->GameData->RegistryCourseID = 0;
    // The first four hold a slash, a backslash or a drive colon. The last two have none of these
    // but name no file either, so a check for separators alone would let them through.
    for (const char* ppf : {"../../secret.m2p", "/etc/passwd", "sub\\ride.m2p", "C:ride.m2p", "..", ""}) {
        SCOPED_TRACE(ppf);
        // The message as a whole still succeeds; only the file name is dropped.
        ASSERT_TRUE(apply(std::string(R"(<dataUpdate id="pacerList"><pacer name="P" type="pastPerformance" ppf=")") +
                          ppf + "\" power=\"250\" /></dataUpdate>"));
        const _CharacterDataStruct& pacer = context.tables[0].characters[1];
        EXPECT_TRUE(pacer.File.empty());
        EXPECT_EQ(pacer.Speed, 999) << "the pacer rides with the rider";
        // The message does carry a power of 250, which a pacer of this type must not take over.
        EXPECT_EQ(pacer.Power, 0);
    }
}

TEST_F(UpdatesTest, CourseChoicesGoIntoTheCopyOfTheSelectedCourse) {
    ASSERT_TRUE(apply(R"(<requestAction id="selectCourse">
        <param name="courseIndex" value="1" /><param name="reverseDirection" value="true" />
        <param name="pathIndex" value="2" />
    </requestAction>)"));
    EXPECT_EQ(game->GameData->CourseID, 1);
    EXPECT_EQ(game->GameData->RegistryCourseID, 1);
    // A reference into the table of course 1, so the checks below see each later message's changes
    // without fetching it again.
    const _CourseDataStruct& river = context.tables[1].course;
    EXPECT_TRUE(river.ReverseDirection[0]);
    EXPECT_EQ(river.AltPathIndex, 2);
    EXPECT_EQ(river.POV, 1) << "without thirdPerson the view is third person";
    EXPECT_TRUE(sentContains(R"(<dataUpdate id="courseList" type="array" >)"));
    EXPECT_TRUE(sentContains(R"(<dataUpdate id="genderOptionList" type="array" >)"));

    ASSERT_TRUE(apply(R"(<dataUpdate id="setCourseParams"><param name="useDrafting" value="true" />
        <param name="startAtInMiles" value="0.75" /></dataUpdate>)"));
    EXPECT_EQ(river.Drafting, 1);
    EXPECT_FLOAT_EQ(river.FStartAt, 0.75f);

    // The time is set first so that the lap count has something to clear.
    ASSERT_TRUE(set("setRaceTime", "raceTime", "600"));
    EXPECT_EQ(river.RaceTime, 600);
    ASSERT_TRUE(set("setLapCount", "lapCount", "3"));
    EXPECT_EQ(river.Laps, 3);
    EXPECT_EQ(river.RaceTime, 0) << "a race is long by laps, distance or time, one at a time";
    EXPECT_TRUE(set("setVideoQuality", "qualityIndex", "3"));
    // One quality index is spread over separate switches: index 3 turns off grass and tree shadows
    // and halves the trees, but keeps the lightmaps.
    EXPECT_TRUE(river.NoGrass && river.NoTreeShadows && river.FiftyPercentTrees && !river.NoLightmaps);
    EXPECT_EQ(shell.sent.back(), FormatIntDataUpdate("currentVideoQualityIndex", 3));
}

TEST_F(UpdatesTest, TheEquipmentChoiceKeepsTheEditionsMachineAndItsPort) {
    // These values differ from the expected results, or must survive, so that an update that does
    // nothing can't pass.
    game->GlobalData->OEM = 1;
    game->EquipData->ComPort = 2;
    game->GameData->ConstantGrade = 4.0f;
    ASSERT_TRUE(apply(R"(<dataUpdate id="setEquipment">
        <param name="equipmentIndex" value="1" /><param name="portID" value="na" />
        <param name="pauseEnabled" value="true" /><param name="resistanceID" value="selfSetGrade" />
        <param name="wheelCircumference" value="0" />
    </dataUpdate>)"));
    // The menu's index 1 counts within the edition's own list, while the record holds the
    // machine's number in the full list, here 4.
    EXPECT_EQ(game->EquipData->EquipID, 4) << "the edition's rower in the full list";
    EXPECT_EQ(game->EquipData->ComPort, 2) << "an entry without a port keeps the port";
    // The record has no on/off flag for pausing: on is stored as a timeout of 120, off as 21600.
    EXPECT_EQ(game->GameData->PausedTimeout, 120);
    EXPECT_FLOAT_EQ(game->GameData->ConstantGrade, 0.0f);
    EXPECT_GT(game->EquipData->WheelCirMM, 0) << "no wheel of 0 mm";
    EXPECT_TRUE(sentContains(R"(<dataUpdate id="equipmentList" type="array" >)"));

    // The port number is read from after the "COM " prefix, and a message with only this parameter
    // is enough.
    ASSERT_TRUE(set("setEquipment", "portID", "COM 5"));
    EXPECT_EQ(game->EquipData->ComPort, 5);
    shell.sent.clear();
    ASSERT_TRUE(set("setPauseEnabled", "pauseEnabled", "false"));
    EXPECT_EQ(game->GameData->PausedTimeout, 21600);
    EXPECT_TRUE(shell.sent.empty());
}

TEST_F(UpdatesTest, ControlsAndDisplayChoicesAreStoredAndShown) {
    // With steering off, the requested device 2 must end up as 0, and the answer carries that 0 so
    // that the menu shows what was really stored.
    game->GameData->Steering = false;
    ASSERT_TRUE(set("setExternalSteeringDevice", "externalSteeringDeviceIndex", "2"));
    EXPECT_EQ(game->EquipData->ExternalSteering, 0) << "no external steering without steering";
    EXPECT_FALSE(game->PersonalData->DirArrow);
    EXPECT_TRUE(sentContains(R"(<dataUpdate id="currentExternalSteeringDeviceIndex" type="int" value="0" />)"));
    game->GameData->ShiftUpButton = 3;
    ASSERT_TRUE(set("setGearsEnabled", "gearsEnabled", "true"));
    EXPECT_EQ(game->GameData->ShiftUpButton, 3) << "on keeps the buttons";
    ASSERT_TRUE(set("setGearsEnabled", "gearsEnabled", "false"));
    EXPECT_EQ(game->GameData->ShiftUpButton, 0);

    // Drops the earlier answers, since the whole list is compared below.
    shell.sent.clear();
    ASSERT_TRUE(set("setSampleRate", "sampleRateIndex", "3"));
    // Index 3 is stored as 30, yet the answer below sends the index back and not the stored rate.
    EXPECT_EQ(game->PersonalData->SampleRate, 30);
    ASSERT_TRUE(set("setincludeStatLapStats", "includeStat", "false"));
    EXPECT_FALSE(game->PersonalData->StatBikeLap);
    ASSERT_TRUE(set("setLeaderBoardRiderSound", "readCountIndex", "4"));
    EXPECT_EQ(game->PersonalData->NumInLeaderBoard, 4);
    // Comparing the whole list proves one answer for each setting, in the order of the messages,
    // and nothing besides.
    EXPECT_EQ(shell.sent, (std::vector<std::string>{
                              FormatIntDataUpdate("currentSampleRateIndex", 3),
                              FormatBoolDataUpdate("includeLapStats", false),
                              FormatIntDataUpdate("currentLeaderBoardRiderCountIndex", 4),
                          }));
}

TEST_F(UpdatesTest, AnUnknownSettingOrAMissingValueChangesNothing) {
    const int32_t weight = game->PersonalData->UserWeight;
    // Each message is wrong in one way: an unknown id, a known id with another parameter name
    // (twice), equipment without a parameter it knows, and no id at all.
    EXPECT_FALSE(set("setWeight", "userWeight", "200"));
    EXPECT_FALSE(set("setWeightInLbs", "weight", "200"));
    EXPECT_FALSE(set("setSampleRate", "sampleRate", "1"));
    EXPECT_FALSE(apply(R"(<dataUpdate id="setEquipment"><param name="other" value="1" /></dataUpdate>)"));
    EXPECT_FALSE(apply(R"(<dataUpdate><param name="userWeight" value="200" /></dataUpdate>)"));
    EXPECT_EQ(game->PersonalData->UserWeight, weight);
    EXPECT_TRUE(shell.sent.empty());
    EXPECT_EQ(shell.waitCursor, 0) << "every wait cursor is taken down again";
}

}  // namespace
}  // namespace mv2::mainapp::testing
