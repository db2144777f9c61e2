/*
 * Pins down the exact text that the settings builders send to the menu shell. Each test fills the
 * game's settings blocks, the course tables in context or the device and mode lists, calls one
 * Send method of lists, and reads the recorded messages back from shell.sent. Settings go out
 * either as one dataUpdates block or as a run of single dataUpdate messages, and the tests fix the
 * order as well as the values. The recorder keeps adding to shell.sent, so a test that calls a
 * builder again clears it first. Some builders also write to the settings, and those stored
 * results are checked too.
 */
#include "mainapp/src/settings/tests/lists_fixture.h"

#include "engine/core/date_value.h"
#include "mainapp/src/interface/data_update_writer.h"

namespace mv2::mainapp::testing {
namespace {

using Messages = std::vector<std::string>;

// The expected text is compared as a whole, so an extra parameter, a different order or a changed
// number format in any of the three devices makes this test fail.
TEST_F(ListsTest, TheEquipmentPageListsEachDeviceWithItsPortsPersonsAndResistances) {
    // Cutting the list to three devices keeps the expected text to the keyboard, daum and road
    // entries.
    catalog.devices.resize(3);
    // The selected port is a position in this list and not the port number: ComPort 3 is the
    // second of {1, 3}, so both devices with ports expect selectedIndex 1.
    catalog.ports = {1, 3};
    game->EquipData->ComPort = 3;
    // Guest takes position 0 of the person list, so person 2 is also at index 2. The devices
    // without persons show a single placeholder entry and index 0 instead.
    game->EquipData->DaumPerson = 2;
    // A negative circumference counts as unset. The road trainer then shows 2222, while the
    // keyboard and the daum show -1 whatever is stored.
    game->EquipData->WheelCirMM = -5;
    game->GameData->GradeType = 1;
    // The grade is one setting for all devices, so the same 2.5 is expected in each of the three
    // entries, the keyboard included.
    game->GameData->ConstantGrade = 2.5f;
    game->GameData->AutoStartStop = true;
    // With this timeout the page must report pauseEnabled as false, although no separate flag for
    // it is set here.
    game->GameData->PausedTimeout = 21600;
    ASSERT_TRUE(lists.SendEquipmentLists());
    // The lists and the two flags travel together in the first message. The current device follows
    // on its own, after the list that its index points into.
    ASSERT_EQ(shell.sent.size(), 2u);
    EXPECT_EQ(shell.sent[0], tabbed(R"xml(<dataUpdates>
    <dataUpdate id="equipmentList" type="array" >
        <equipment id="keyboard" label="Keyboard">
            <params>
                <param id="portList" selectedIndex="0">
                    <port id="na" label="- not applicable -" />
                </param>
                <param id="personList" selectedIndex="0">
                    <person id="na" label="- not applicable -" />
                </param>
                <param id="resistanceList" selectedIndex="0">
                    <resistance id="na" label="- not applicable -" />
                </param>
                <param id="grade" value="2.5" />
                <param id="wheelCircumference" value="-1" />
            </params>
        </equipment>
        <equipment id="daum" label="Daum Ergometer">
            <params>
                <param id="portList" selectedIndex="1">
                    <port id="COM 1" label="COM 1" />
                    <port id="COM 3" label="COM 3" />
                </param>
                <param id="personList" selectedIndex="2">
                    <person id="guest" label="Guest" />
                    <person id="person1" label="1" />
                    <person id="person2" label="2" />
                    <person id="person3" label="3" />
                    <person id="person4" label="4" />
                </param>
                <param id="resistanceList" selectedIndex="1">
                    <resistance id="autoShifting" label="AutoShifting" />
                    <resistance id="buttonShifting" label="Button Shifting: Gameport Device or Hollmar Y cable" />
                    <resistance id="constantGrade" label="Constant Grade" />
                </param>
                <param id="grade" value="2.5" />
                <param id="wheelCircumference" value="-1" />
            </params>
        </equipment>
        <equipment id="road" label="Road Trainer">
            <params>
                <param id="portList" selectedIndex="1">
                    <port id="COM 1" label="COM 1" />
                    <port id="COM 3" label="COM 3" />
                </param>
                <param id="personList" selectedIndex="0">
                    <person id="na" label="- not applicable -" />
                </param>
                <param id="resistanceList" selectedIndex="1">
                    <resistance id="na" label="- not applicable -" />
                </param>
                <param id="grade" value="2.5" />
                <param id="wheelCircumference" value="2222" />
            </params>
        </equipment>
    </dataUpdate>
    <dataUpdate id="autoClock" type="bool" value="true" />
    <dataUpdate id="pauseEnabled" type="bool" value="false" />
</dataUpdates>)xml"));
    EXPECT_EQ(shell.sent[1], R"(<dataUpdate id="currentEquipmentIndex" type="int" value="0" />)");
    // Building the page changes the settings: the -5 set above is replaced in EquipData, so a
    // later save would store 2222.
    EXPECT_EQ(game->EquipData->WheelCirMM, 2222) << "an unset wheel is stored as the default it shows";
}

// Covers both fallbacks of the port selection with the same stored port 4: first with no ports at
// all, then with ports that do not include it.
TEST_F(ListsTest, APortListWithoutPortsAndAStoredPortThatIsGoneSayWhatIsThere) {
    // Replacing the whole list leaves one device, so the searches below cannot match text that
    // belongs to another one.
    catalog.devices = {{5, "Road Trainer", "road", 0x0107}};
    game->EquipData->ComPort = 4;
    ASSERT_TRUE(lists.SendEquipmentLists());
    // An empty port list still produces one entry, which gives index 0 something to point at. The
    // entry says in its id that nothing was found.
    EXPECT_NE(shell.sent[0].find(tabbed(R"xml(
                <param id="portList" selectedIndex="0">
                    <port id="no com ports found!" label="- not applicable -" />
                </param>)xml")),
              std::string::npos);
    EXPECT_NE(shell.sent[0].find(R"(<resistance id="selfSetGrade" label="Movantris sets the grade" />)"),
              std::string::npos);
    // Without this, shell.sent[0] would still be the message of the first call and the second
    // search would look at old text.
    shell.sent.clear();
    catalog.ports = {1, 2};
    ASSERT_TRUE(lists.SendEquipmentLists());
    // Port 4 is not in {1, 2}, so the selection falls back to the last position, which is index 1.
    EXPECT_NE(shell.sent[0].find(R"(<param id="portList" selectedIndex="1">)"), std::string::npos)
        << "a port that is gone selects the last one";
}

// The current index has to be counted in the list after the edition has filtered it, because the
// menu knows only the entries it was sent.
TEST_F(ListsTest, TheRowingEditionsListOnlyTheirOwnMachine) {
    // EquipID 4 shows the difference between id and index. Edition 0 lists all six devices and
    // sculmare is at position 4, but edition 1 lists only keyboard and sculmare, so the same id
    // becomes index 1. In edition 2, EquipID 5 becomes index 1 and EquipID 0 stays at the
    // keyboard.
    struct Case {
        int edition;
        int equipID;
        Messages listed;
        int current;
    } cases[] = {
        {0, 4, {"keyboard", "daum", "road", "wind", "sculmare", "remvaro"}, 4},
        {1, 4, {"keyboard", "sculmare"}, 1},
        {2, 5, {"keyboard", "remvaro"}, 1},
        {2, 0, {"keyboard", "remvaro"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        shell.sent.clear();
        game->GlobalData->OEM = c.edition;
        game->EquipData->EquipID = c.equipID;
        ASSERT_TRUE(lists.SendEquipmentLists());
        Messages listed;
        // Collects the device ids in the order of the message. The loop has no step expression,
        // since each find assigns the next hit to at and npos ends it.
        for (size_t at = 0; (at = shell.sent[0].find("<equipment id=\"", at)) != std::string::npos;) {
            // The searched text is 15 characters long, so at now stands on the first character of
            // the id. The next find starts from there and cannot return the same hit again.
            at += 15;
            listed.push_back(shell.sent[0].substr(at, shell.sent[0].find('"', at) - at));
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(shell.sent[1], FormatIntDataUpdate("currentEquipmentIndex", c.current));
    }
}

// These settings go out as 16 separate messages without an enclosing dataUpdates block. Comparing
// the whole vector fixes their number and order.
TEST_F(ListsTest, TheDisplayPageShowsTheRateChoiceAndTheStatistics) {
    _PersonalDataStruct& p = *game->PersonalData;
    // A stored rate of 10 is expected as 15 in the message, so the number sent is not simply the
    // stored one. AutoSave and NumInLeaderBoard, by contrast, arrive unchanged as 2 and 3.
    p.SampleRate = 10;
    p.AutoSave = 2;
    // Only the lap and altitude flags are cleared. The other statistics are expected as true, so a
    // flag wired to the wrong message shows up as a mismatch.
    p.StatBikeLap = false;
    p.StatBikeAlt = false;
    p.NumInLeaderBoard = 3;
    p.LiveOnlyInLeaderBoard = true;
    // The names and the speeds above other riders are separate flags: only the speed message turns
    // false, while the one for names stays true.
    p.PacerSpeed = false;
    ASSERT_TRUE(lists.SendDisplayOptionLists());
    EXPECT_EQ(shell.sent, (Messages{
                              R"(<dataUpdate id="currentSampleRateIndex" type="int" value="15" />)",
                              R"(<dataUpdate id="currentSaveMethodIndex" type="int" value="2" />)",
                              R"(<dataUpdate id="includeSpeedStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeTimeStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeDistanceStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeLapStats" type="bool" value="false" />)",
                              R"(<dataUpdate id="includeHeartRateStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeCadenceStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includePowerStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeGearStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeGradeStats" type="bool" value="true" />)",
                              R"(<dataUpdate id="includeAltitudeStats" type="bool" value="false" />)",
                              R"(<dataUpdate id="currentLeaderBoardRiderCountIndex" type="int" value="3" />)",
                              R"(<dataUpdate id="onlyLiveRidersInLeaderBoard" type="bool" value="true" />)",
                              R"(<dataUpdate id="showNamesAboveOtherRiders" type="bool" value="true" />)",
                              R"(<dataUpdate id="showSpeedsAboveOtherRiders" type="bool" value="false" />)",
                          }));
}

TEST_F(ListsTest, TheCoursePageListsEveryCourseWithItsPathsAndTheCopysChoices) {
    // A course counts as installed through its .rwl file, which lies beside the .bsp path of the
    // description. Only the river gets one, so the lake must be listed with isInstalled false.
    tempRoot.writeFile("courses/rw2-002/river.rwl", "world");
    game->GameData->RegistryCourseID = 1;
    // A reference, so the changes below land in the copy inside context.tables, which is what the
    // list is built from.
    _CourseDataStruct& river = context.tables[1].course;
    // The entire course takes position 0 of the path list and the further paths follow, so index 2
    // selects Weir and index 1 would be Canal.
    river.AltPathIndex = 2;
    // The course holds several direction entries but the page shows one value. Filling them all
    // makes the expected true independent of which entry is read.
    river.ReverseDirection.fill(true);
    river.POV = 0;
    // One number feeds two check boxes: the value 1 turns on both useDrafting and
    // onlyDraftLiveRiders.
    river.Drafting = 1;
    // The start position is printed with four decimals, hence 1.2500 in the list.
    river.FStartAt = 1.25f;
    river.Motocam = true;  // stored, but a rowing course has no motorcycle to film from
    ASSERT_TRUE(lists.SendCourseList());
    ASSERT_EQ(shell.sent.size(), 3u);
    EXPECT_EQ(shell.sent[0], R"(<dataUpdate id="versionText" type="string" value="2.0.0" />)");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the credits text itself open.
    EXPECT_EQ(shell.sent[1].rfind(R"(<dataUpdate id="creditsText" type="stringNode"><![CDATA[)", 0), 0u);
    const std::string& list = shell.sent[2];
    // The distance is the course's Length divided by 5280 with two decimals: 26400 / 5280 gives
    // 5.00 for the river, and the lake's 10560 gives 2.00.
    EXPECT_NE(list.find(tabbed(R"xml(
        <course id="RW2-002" imageLabel="River" imageUrl="images/RW2-002.png" listLabel="River" distance="5.00" isInstalled="true">
            <params>
                <param id="pathList" selectedIndex="2">
                    <path id="RW2-002-EntireCourse" label="Entire Course" />
                    <path id="RW2-002-Canal" label="Canal" />
                    <path id="RW2-002-Weir" label="Weir" />
                </param>
                <param id="reverseDirection" type="bool" value="true" />
                <param id="turnAroundAtEnd" type="bool" value="false" />
                <param id="3rdPerson" type="bool" value="false" />
                <param id="showHandleBars" type="bool" value="true" />
                <param id="bikesCrashCars" type="bool" value="false" />
                <param id="useDrafting" type="bool" value="true" />
                <param id="onlyDraftLiveRiders" type="bool" value="true" />
                <param id="showMotocam" type="bool" value="false" />
                <param id="startAtInMiles" type="float" value="1.2500" />
            </params>
        </course>)xml")),
              std::string::npos)
        << list;
    EXPECT_NE(list.find(R"(listLabel="Lake" distance="2.00" isInstalled="false">)"), std::string::npos);
    // The index comes after the closing tag of the list but inside the same block, so the menu
    // receives the courses and the selection in one message.
    EXPECT_NE(list.find(tabbed(R"xml(
    </dataUpdate>
    <dataUpdate id="currentCourseIndex" type="int" value="1" />
</dataUpdates>)xml")),
              std::string::npos);
    // The harbour has no BSP entry in the course file, so there is no world to look for and it
    // must not appear as installed.
    EXPECT_EQ(list.find("Harbour\" distance=\"1.00\" isInstalled=\"true\""), std::string::npos);
}

// The page joins two sources: the ride files in the selected course's folder and the pacers among
// that course's riders. The kind of a pacer is not stored as such but follows from which of File,
// Power and Speed is filled.
TEST_F(ListsTest, ThePacerPageListsTheCoursesRidesAndItsPacersByKind) {
    std::string folder = game->GlobalData->DataPath + "Courses/RW2-001/";
    // writeFile wants a path below the temporary root, whereas DataPath is turned into a relative
    // one here first.
    tempRoot.writeFile((std::filesystem::path(folder) / "Morning.m2p").lexically_relative(tempRoot.path()).string(),
                       "");
    // The capital extension must be accepted too, and the name must keep its own spelling in the
    // list. The text file written next must be left out.
    tempRoot.writeFile((std::filesystem::path(folder) / "best.M2P").lexically_relative(tempRoot.path()).string(), "");
    tempRoot.writeFile((std::filesystem::path(folder) / "notes.txt").lexically_relative(tempRoot.path()).string(), "");
    CharacterBlock& riders = context.tables[0].characters;
    // Clears whatever the course table already holds in this slot, so that only the fields set
    // below decide how Ghost is listed.
    riders[1] = {};
    riders[1].Pacer = true;
    riders[1].Name = "Ghost";
    // Gender 3 is listed as male, just like the 1 of Steady, while the 2 of Rabbit is listed as
    // female.
    riders[1].Gender = 3;
    // The stored path uses backslashes and includes the folders, but the ppf attribute carries
    // only the file name after the last one.
    riders[1].File = "courses\\rw2-001\\Morning.m2p";
    riders[2].Pacer = true;
    riders[2].Name = "Watts";
    riders[2].Power = 200;
    riders[3].Pacer = false;  // not listed
    riders[3].Name = "Idle";
    riders[4].Pacer = true;
    riders[4].Name = "Rabbit";
    // The speed 999 marks a kind of its own: the pacer becomes an ultraRabbit and no speed
    // attribute is written.
    riders[4].Speed = 999;
    riders[4].Gender = 2;
    riders[5].Pacer = true;
    riders[5].Name = "Steady";
    // Speeds are held in tenths, so 125 is written as 12.5.
    riders[5].Speed = 125;
    riders[5].Gender = 1;
    ASSERT_TRUE(lists.SendPerformanceLists());
    ASSERT_EQ(shell.sent.size(), 1u);
    EXPECT_EQ(shell.sent[0], tabbed(R"xml(<dataUpdates>
    <dataUpdate id="pastPerformanceList" type="array" >
        <performanceFile name="Morning.m2p" />
        <performanceFile name="best.M2P" />
    </dataUpdate>
    <dataUpdate id="pacerList" type="array" >
        <pacer name="Ghost" type="pastPerformance" gender="male" ppf="Morning.m2p" />
        <pacer name="Watts" type="constantPower" gender="female" power="200" />
        <pacer name="Rabbit" type="ultraRabbit" gender="female" />
        <pacer name="Steady" type="constantSpeed" gender="male" speed="12.5" />
    </dataUpdate>
</dataUpdates>)xml"));
}

// Course index 2 is the harbour, which names no world file. The ride lies in the folder of
// RW2-001, so finding it proves that the list fell back to the first course.
TEST_F(ListsTest, ACourseWithoutAWorldFileListsTheRidesOfTheFirstCourse) {
    tempRoot.writeFile("Trelvan/Movantris2KT_for_Rowing/Courses/RW2-001/lake.m2p", "");
    game->GameData->RegistryCourseID = 2;
    ASSERT_TRUE(lists.SendPerformanceLists());
    EXPECT_NE(shell.sent[0].find(R"(<performanceFile name="lake.m2p" />)"), std::string::npos);
}

// The edition changes only the pictures and names in the first message. The nine values after it
// depend on the rider and the selected course and must be the same for all three editions.
TEST_F(ListsTest, TheRiderPageShowsTheFiguresAndBoatsOfTheEditionAndTheRaceLength) {
    struct Case {
        int edition;
        const char* female;
        const char* boat;
    } cases[] = {
        {0, R"(<genderOption id="femaleRow" imageUrl="images/FemaleRower.png" gender="female" />)",
         R"(<bikeyStyle id="singleskull" imageUrl="images/XClassShell.png" label="X Class Shell" />)"},
        {1, R"(<genderOption id="femaleRow" imageUrl="images/FemaleKayaker.png" gender="female" />)",
         R"(<bikeyStyle id="sculmare" imageUrl="images/Sculmare.png" label="Sculmare" />)"},
        {2, R"(<genderOption id="femaleRow" imageUrl="images/Remvaro_Female_Icon.png" gender="female" />)",
         R"(<bikeyStyle id="remvaro" imageUrl="images/Zazu_V-10_Boat_Icon.png" label="Remvaro" />)"},
    };
    // The race length, the traffic density and the rider's boat are all read from the table of the
    // selected course, so the values are planted in tables[1].
    game->GameData->RegistryCourseID = 1;
    _CourseDataStruct& river = context.tables[1].course;
    river.FRaceDist = 3.5f;
    river.RaceTime = 900;
    // No quality level is set directly; this flag is the only drawing option the test touches, and
    // index 2 is the quality expected with it.
    river.NoTreeShadows = true;
    river.VehicleDensity = 60;
    // Slot 0 of a course's characters is the rider's own record, and its boat and texture folder
    // are the ones shown on this page.
    context.tables[1].characters[0].BikeType = 1;
    context.tables[1].characters[0].TextureDir = "/textures/mine";
    game->PersonalData->Gender = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        shell.sent.clear();
        game->GlobalData->OEM = c.edition;
        ASSERT_TRUE(lists.SendRiderOptionLists());
        ASSERT_EQ(shell.sent.size(), 10u);
        EXPECT_NE(shell.sent[0].find(c.female), std::string::npos) << shell.sent[0];
        EXPECT_NE(shell.sent[0].find(c.boat), std::string::npos);
        // Skips the first message, whose text differs between the editions, and compares the
        // remaining nine including their order.
        EXPECT_EQ(Messages(shell.sent.begin() + 1, shell.sent.end()),
                  (Messages{
                      R"(<dataUpdate id="currentGenderOptionIndex" type="int" value="1" />)",
                      R"(<dataUpdate id="currentBikeStyleIndex" type="int" value="1" />)",
                      R"(<dataUpdate id="lapCount" type="int" value="0" />)",
                      R"(<dataUpdate id="raceDistanceInMiles" type="float" value="3.5000" />)",
                      R"(<dataUpdate id="raceTime" type="int" value="900" />)",
                      R"(<dataUpdate id="currentCourseIndex" type="int" value="1" />)",
                      R"(<dataUpdate id="customTextureFolderLabel" type="string" value="/textures/mine" />)",
                      R"(<dataUpdate id="currentVideoQualityIndex" type="int" value="2" />)",
                      R"(<dataUpdate id="ambientVehicleDensity" type="int" value="60" />)",
                  }));
    }
}

TEST_F(ListsTest, TheControlPageShowsSteeringAndGears) {
    game->GameData->Steering = true;
    game->GameData->ShiftDownButton = 4;
    // The multiplier is sent with one decimal, so 0.75 arrives as 0.8. The page shows a rounded
    // figure while the setting keeps the exact one.
    game->EquipData->TurnMult = 0.75f;
    game->EquipData->CrashAngle = 1;
    game->EquipData->ExternalHR = 1;
    ASSERT_TRUE(lists.SendControlOptionLists());
    EXPECT_EQ(shell.sent, (Messages{
                              R"(<dataUpdate id="currentCrashActionIndex" type="int" value="1" />)",
                              R"(<dataUpdate id="useSteering" type="bool" value="true" />)",
                              R"(<dataUpdate id="showDirectionalArrow" type="bool" value="true" />)",
                              R"(<dataUpdate id="reverseSteering" type="bool" value="false" />)",
                              R"(<dataUpdate id="steeringRunMultiplier" type="float" value="0.8" />)",
                              R"(<dataUpdate id="steeringDeadZone" type="int" value="10" />)",
                              R"(<dataUpdate id="currentExternalSteeringDeviceIndex" type="int" value="0" />)",
                              R"(<dataUpdate id="currentExternalHRDeviceIndex" type="int" value="1" />)",
                              R"(<dataUpdate id="gearsEnabled" type="bool" value="true" />)",
                              R"(<dataUpdate id="currentUpGearButtonIndex" type="int" value="0" />)",
                              R"(<dataUpdate id="currentDownGearButtonIndex" type="int" value="4" />)",
                          }));
}

// The profile data form one block, and the folder for saved rides follows as a message of its own.
TEST_F(ListsTest, TheProfilePageShowsAMetricRidersWeightInPounds) {
    // The empty name ends the list, so Carl is not sent. Anna is the current profile and stands at
    // position 1, which is the index expected below.
    game->GlobalData->ProfileList = {"Ben", "Anna", "", "Carl"};
    game->GameData->MetricUnits = true;
    _PersonalDataStruct& p = *game->PersonalData;
    // With metric units the stored weight is taken as kilograms and multiplied by 2.2046: 70
    // becomes 154.3220. The message is in pounds whatever unit the rider sees.
    p.UserWeight = 70;
    // The profile stores the date as a single value, so it is built through CDateValue. The text
    // gives the parts in the order passed here, padded to two digits: 03:01:2004.
    CDateValue birthday;
    birthday.SetDate(3, 1, 2004);
    p.Birthday = birthday.value();
    // Five rates describe the zones: the maximum, the three upper limits going down, and the lower
    // limit of the last zone.
    p.MaxHR = 190;
    p.HRHiTarget0 = 170;
    p.HRHiTarget1 = 150;
    p.HRHiTarget2 = 130;
    p.HRLoTarget2 = 100;
    p.DrinkInterval = 20;
    p.SaveFolder = "/rides";
    ASSERT_TRUE(lists.SendProfileLists());
    EXPECT_EQ(shell.sent, (Messages{
                              tabbed(R"xml(<dataUpdates>
    <dataUpdate id="userProfileList" type="array" >
        <userProfile id="Ben" label="Ben" />
        <userProfile id="Anna" label="Anna" />
    </dataUpdate>
    <dataUpdate id="currentUserProfileIndex" type="int" value="1" />
    <dataUpdate id="weightInLbs" type="float" value="154.3220" />
    <dataUpdate id="showMetric" type="bool" value="true" />
    <dataUpdate id="birthDate" type="string" value="03:01:2004" />
    <dataUpdate id="targetHRZones" type="array" >
        <targetHR rate="190" />
        <targetHR rate="170" />
        <targetHR rate="150" />
        <targetHR rate="130" />
        <targetHR rate="100" />
    </dataUpdate>
    <dataUpdate id="drinkInterval" type="int" value="20" />
</dataUpdates>)xml"),
                              R"(<dataUpdate id="savingLocation" type="string" value="/rides" />)",
                          }));
}

// The builder fills the empty setting itself before it sends it, so the profile and the menu
// agree. DataPath already ends with a separator, which is why the folder name is simply appended.
TEST_F(ListsTest, AnUnchosenRideFolderBecomesTheDefaultOne) {
    game->PersonalData->SaveFolder.clear();
    ASSERT_TRUE(lists.SendProfileLists());
    EXPECT_EQ(game->PersonalData->SaveFolder, game->GlobalData->DataPath + "RAW Files");
    EXPECT_EQ(shell.sent.back(), FormatStringDataUpdate("savingLocation", game->PersonalData->SaveFolder));
}

TEST_F(ListsTest, TheVideoPageListsWideTrueColourModesOfEachAdapter) {
    engine.soundDevices = {"OpenAL Soft", "USB Headset"};
    // The entry None takes position 0, so the first real device is 1 and the value 2 means the USB
    // headset.
    game->GameData->Sound = 2;
    videoModes.subSystem = 0;
    // Mode 4 is the adapter's own mode number. Modes that are not offered get no entry and
    // windowed comes first, so in the menu's list it becomes index 2.
    videoModes.mode = 4;
    ASSERT_TRUE(lists.SendVideoAndSoundLists());
    EXPECT_EQ(shell.sent[0], tabbed(R"xml(<dataUpdates>
    <dataUpdate id="videoModeList" type="array" >
        <videoMode id="windowed" label="windowed" />
        <videoMode id="1024 x 768" label="1024 x 768 (Fullscreen)" />
        <videoMode id="1280 x 1024" label="1280 x 1024 (Fullscreen)" />
    </dataUpdate>
    <dataUpdate id="currentVideoModeIndex" type="int" value="2" />
    <dataUpdate id="graphicsAdapterList" type="array" >
        <adapter id="primary" label="Primary Adapter">
            <params>
                <param id="videoModeList" selectedIndex="2">
                    <videoMode id="windowed" label="windowed" />
                    <videoMode id="1024 x 768" label="1024 x 768 (Fullscreen)" />
                    <videoMode id="1280 x 1024" label="1280 x 1024 (Fullscreen)" />
                </param>
            </params>
        </adapter>
        <adapter id="secondary" label="Secondary Adapter">
            <params>
                <param id="videoModeList" selectedIndex="2">
                    <videoMode id="windowed" label="windowed" />
                    <videoMode id="1920 x 1080" label="1920 x 1080 (Fullscreen)" />
                </param>
            </params>
        </adapter>
    </dataUpdate>
    <dataUpdate id="currentGraphicsAdapterIndex" type="int" value="0" />
    <dataUpdate id="soundDeviceList" type="array" >
        <soundDevice id="none" label="None" />
        <soundDevice id="OpenAL Soft" label="OpenAL Soft" />
        <soundDevice id="USB Headset" label="USB Headset" />
    </dataUpdate>
    <dataUpdate id="currentSoundDeviceIndex" type="int" value="2" />
</dataUpdates>)xml"));
    // Listing the modes of both adapters involves selecting them in turn. The rider's adapter and
    // mode must be in place again afterwards, or opening the page would change the display
    // settings.
    EXPECT_EQ(videoModes.subSystem, 0) << "the current adapter is selected again";
    EXPECT_EQ(videoModes.mode, 4);
}

TEST_F(ListsTest, NothingIsSentWhileTheMenusAreNotStarted) {
    shell.started = false;
    using Builder = bool (SettingsLists::*)();
    for (Builder builder : {&SettingsLists::SendEquipmentLists, &SettingsLists::SendDisplayOptionLists,
                            &SettingsLists::SendCourseList, &SettingsLists::SendPerformanceLists,
                            &SettingsLists::SendRiderOptionLists, &SettingsLists::SendControlOptionLists,
                            &SettingsLists::SendProfileLists, &SettingsLists::SendVideoAndSoundLists})
        EXPECT_FALSE((lists.*builder)());
    // The false result alone would not show that a builder stopped before sending, so the recorder
    // is checked as well.
    EXPECT_TRUE(shell.sent.empty());
}

}  // namespace
}  // namespace mv2::mainapp::testing
