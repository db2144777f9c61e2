/*
 * Drives the LAN server window the way a user and joined stations would: the tests open the form,
 * join stations, move the fixture's clock forward and read the outcome from the list rows, the
 * dialog's items, the stations' engines and the saved files. What stations send reaches the window
 * through the session, so a test waits with TickUntil before it checks a join, a finish or a
 * departure. Replies to a dialog or file chooser are queued in the system's script before the
 * click that opens it, and the lines after the click read the result at once.
 */
#include "mainapp/src/server/lan_server_form.h"

#include "mainapp/src/server/tests/server_fixture.h"
#include "platform/scene/image.h"

namespace mv2::mainapp {
namespace {

using namespace mv2::mainapp::testing;
using namespace mv2::window;
using mv2::mp::testing::Station;
namespace fs = std::filesystem;
using F = MV2KTLANServerForm;
using LanServerTest = ServerTest;

TEST_F(LanServerTest, ThreeStationsCountDownRideFinishAndAreRanked) {
    OpenForm();
    EXPECT_EQ(D().caption(), "LAN Trelvan Server Administrator");
    EXPECT_EQ(D().itemCount(F::IDC_COURSES), 2);
    // The ghosts of an empty course join at once and stand at the start.
    ASSERT_TRUE(TickUntil([&] { return RowNamed(0, "Fastest Female") && RowNamed(1, "Fastest Male"); }));
    // The second argument is the gender, 0 for female and 1 for male, and decides which of the two
    // best times a finish competes for.
    Station& ann = Join("Ann", 0);
    Station& ben = Join("Ben", 1);
    Station& x = Join("../../x", 0);
    // Three participants push the ghosts back to slots 3 and 4. The participants' own slots are
    // looked up with SlotOf, so the test does not depend on the order in which the joins arrive.
    ASSERT_TRUE(TickUntil([&] {
        return RowNamed(SlotOf(ann), "Ann") && RowNamed(SlotOf(ben), "Ben") && RowNamed(SlotOf(x), "../../x") &&
               RowNamed(3, "Fastest Female") && RowNamed(4, "Fastest Male");
    })) << Rows();
    // Row takes a slot and a column: 1 is the name, 2 the gender, 3 the distance, 4 the speed, 5
    // the countdown or time, 6 the rider's texture and 7 the bike's.
    EXPECT_EQ(Row(SlotOf(ben), 2), "male");
    EXPECT_EQ(Row(SlotOf(ann), 5), "0:00:00.00");

    // Restart returns the clock time of the restart, and advancing by the difference lands exactly
    // 500 ms after it, however far the clock has moved since. The 2500 ms then left show that the
    // countdown lasts 3000 ms. The clock must not be past that point yet, as the unsigned
    // difference would wrap.
    const uint32_t restart = Restart();
    clock.advanceMs(restart + 500 - clock.milliseconds());
    Dispatch();
    EXPECT_EQ(Row(SlotOf(ann), 5), "Starting in 3");  // 2500 ms to go
    clock.advanceMs(1600);
    Dispatch();
    EXPECT_EQ(Row(SlotOf(ann), 5), "Starting in 1");  // 900 ms to go
    EXPECT_EQ(Row(SlotOf(ann), 3), "0.000 miles");

    // With 900 ms left, this puts the clock 100 ms past the start, so the whole ride below counts
    // as riding and none of it as countdown.
    clock.advanceMs(1000);
    RideFor(3000, 20.0f);
    EXPECT_EQ(Row(SlotOf(ben), 4), "20.00  mph");
    EXPECT_NE(Row(SlotOf(ben), 3), "0.000 miles");
    // About three seconds have been ridden; only the leading part, which stays the same below ten
    // seconds, is compared.
    EXPECT_EQ(Row(SlotOf(ben), 5).substr(0, 6), "0:00:0");

    // Finish times are sent in seconds and take the place of the running time in column 5, so 6.5
    // becomes 0:00:06.50.
    ann.manager->SendFinishTime(SlotOf(ann), 5.0f);
    ben.manager->SendFinishTime(SlotOf(ben), 6.5f);
    x.manager->SendFinishTime(SlotOf(x), 7.25f);
    ASSERT_TRUE(TickUntil([&] {
        return Row(SlotOf(ann), 5) == "0:00:05.00" && Row(SlotOf(ben), 5) == "0:00:06.50" &&
               Row(SlotOf(x), 5) == "0:00:07.25";
    }));
    ASSERT_TRUE(TickUntil([&] { return D().itemText(F::IDC_FASTEST_MALE) == "0:00:06.50 - Ben"; }))
        << D().itemText(F::IDC_FASTEST_MALE) << " / " << D().itemText(F::IDC_FASTEST_FEMALE) << " files "
        << PerformanceFiles().size();
    // Two female riders finished, and Ann's 5.00 beats the 7.25 of the other; Ben is the only
    // male, so his 6.50 stands.
    EXPECT_EQ(D().itemText(F::IDC_FASTEST_FEMALE), "0:00:05.00 - Ann");
    EXPECT_EQ(D().itemText(F::IDC_FEMALE_TIME), "0:00:05.00");

    // Every file is in the course's best-times folder, the unsafe name made safe.
    std::vector<std::string> names;
    for (const fs::path& file : PerformanceFiles()) {
        EXPECT_EQ(file.parent_path(), BestFolder());
        names.push_back(file.filename().string());
    }
    // Sorting makes the comparison independent of the order in which the files were found. In the
    // last name, six underscores replace the dots and slashes of "../../x" and one more separates
    // the gender from the rider.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0-00-05.00_female_Ann-000.m2p", "0-00-06.50_male_Ben-000.m2p",
                                               "0-00-07.25_female_______x-000.m2p"}));
    // The file holds the ride itself and not just a result: its last sample still has the speed of
    // 20 that RideFor used.
    EIHistory saved;
    EXPECT_EQ(saved.Load((BestFolder() / "0-00-05.00_female_Ann-000.m2p").string()), 1);
    ASSERT_NE(saved.LastSample(), nullptr);
    EXPECT_FLOAT_EQ(saved.LastSample()->speed, 20.0f);
}

TEST_F(LanServerTest, TheFemaleGhostReplaysTheFastestRideAndTheMaleOneWithoutARideNeverFinishes) {
    // The recordings have to be in place before OpenForm, because the best times are expected as
    // soon as the window is open. Course01 is the course with index 0, and the folder also names
    // the start position and the race distance.
    g_dataFolder = root.path() / "data";
    const fs::path folder = g_dataFolder / "TrelvanLANSessions" / "row" / "Course01" / "StartAt-0.00" / "RaceDist-1.00";
    fs::create_directories(folder);
    {
        EIHistory ride;
        mv2::scene::Matrix m;
        // Samples are a quarter of a second apart, so i = 20 lies at 5 s, beyond the finish time
        // of 4 s that is saved with the ride. The slower ride below ends at 28 * 0.25 = 7 s,
        // exactly its finish time.
        for (int i = 0; i <= 20; ++i) ride.AddSample(m, 0, 30.0f, i * 0.25f, 0, 0, 0, 0, 0);
        ASSERT_NE(ride.Save((folder / "0-00-04.00_female_Fast-000.m2p").string(), 0, 4.0f, 0), 0);
        EIHistory slower;
        for (int i = 0; i <= 28; ++i) slower.AddSample(m, 0, 10.0f, i * 0.25f, 0, 0, 0, 0, 0);
        ASSERT_NE(slower.Save((folder / "0-00-07.00_female_Slow-000.m2p").string(), 0, 7.0f, 0), 0);
    }
    OpenForm();
    // Of the two female rides the one of 4.00 is chosen over the one of 7.00. Without a male ride
    // the name label stays empty and the time reads zero.
    EXPECT_EQ(D().itemText(F::IDC_FASTEST_FEMALE), "0:00:04.00 - Fast");
    EXPECT_EQ(D().itemText(F::IDC_FASTEST_MALE), "");
    EXPECT_EQ(D().itemText(F::IDC_MALE_TIME), "0:00:00.00");
    Station& cy = Join("Cy", 1);
    // The session moves the ghosts up behind the participant that joined.
    ASSERT_TRUE(TickUntil([&] { return RowNamed(0, "Cy") && RowNamed(1, "Fastest Female"); })) << Rows();
    EXPECT_EQ(Row(2, 1), "Fastest Male");
    // GhostSlot and GhostLimit take 0 for the female ghost and 1 for the male one; these are not
    // slot numbers.
    const int female = form->race().GhostSlot(0), male = form->race().GhostSlot(1);
    EXPECT_EQ(female, 1);
    EXPECT_EQ(male, 2);
    // With no recorded ride there is no time at which the male ghost could finish, which this
    // limit expresses.
    EXPECT_EQ(form->race().GhostLimit(1), LanRace::kNoGhostLimitMs);

    Restart();
    // Most of the 3000 ms countdown passes here, and the 2000 ms ride then ends less than two
    // seconds into the race, while the 4 s recording is still being replayed. The ghost must show
    // the recording's speed of 30 and not the 5 at which the station rides.
    clock.advanceMs(2750);
    RideFor(2000, 5.0f);
    EXPECT_EQ(Row(female, 4), "30.00  mph");
    EXPECT_NE(Row(female, 3), "0.000 miles");
    EXPECT_EQ(Row(male, 4), "0.00   mph");
    // The ghost's finish is sent to the stations like a rider's, with the recorded 4.0 s as its
    // time and not the moment of the tick that noticed it.
    ASSERT_TRUE(TickUntil([&] { return cy.engine.finishTimes.count(female) != 0; }, 100));
    EXPECT_FLOAT_EQ(cy.engine.finishTimes[female], 4.0f);
    EXPECT_EQ(Row(female, 5), "0:00:04.00");
    // Checked only after the female ghost has finished, so the race has run long enough for a
    // wrong finish of the male ghost to show.
    EXPECT_EQ(cy.engine.finishTimes.count(male), 0u);
    const int status = mv2::mp::MV2MPManager::Instance()->Records()[male].statusWord;
    EXPECT_NE(status, 2);
}

TEST_F(LanServerTest, WhenTheLastParticipantLeavesBothGhostsMoveDownOneSlot) {
    OpenForm();
    Station& ann = Join("Ann", 0);
    Station& ben = Join("Ben", 1);
    ASSERT_TRUE(TickUntil([&] { return RowNamed(2, "Fastest Female") && RowNamed(3, "Fastest Male"); })) << Rows();

    // Ben leaves the list of riders before his manager is destroyed, so that nothing walking the
    // list meets a station without a manager.
    riders.erase(std::find(riders.begin(), riders.end(), &ben));
    ben.manager.reset();  // Ben, in the highest participant's slot, leaves
    // One participant and two ghosts make three rows; the count also proves that the row of the
    // vacated slot 3 is gone.
    ASSERT_TRUE(TickUntil([&] {
        return RowNamed(1, "Fastest Female") && RowNamed(2, "Fastest Male") && D().itemCount(F::IDC_PARTICIPANTS) == 3;
    })) << Rows();
    EXPECT_EQ(form->race().GhostSlot(0), 1);
    EXPECT_EQ(form->race().GhostSlot(1), 2);
    EXPECT_EQ(Row(0, 1), "Ann");
    // The riders see the ghosts in their new slots.
    ASSERT_TRUE(TickUntil([&] {
        const auto& r = ann.manager->Records();
        return std::strcmp(r[1].name, "Fastest Female") == 0 && std::strcmp(r[2].name, "Fastest Male") == 0;
    }));
}

TEST_F(LanServerTest, CourseListStartRestartAndExitFollowTheClicks) {
    OpenForm();
    // Course 0 is the one running. Selecting it allows only a restart, while selecting another
    // course allows only a start, and the position fields follow their buttons.
    EXPECT_FALSE(D().isItemEnabled(F::IDC_START_COURSE));
    D().userSelect(F::IDC_COURSES, 1);
    EXPECT_TRUE(D().isItemEnabled(F::IDC_START_COURSE));
    EXPECT_TRUE(D().isItemEnabled(F::IDC_START_AT));
    EXPECT_FALSE(D().isItemEnabled(F::IDC_RESTART));
    EXPECT_FALSE(D().isItemEnabled(F::IDC_RESTART_AT));
    D().userSelect(F::IDC_COURSES, 0);
    EXPECT_FALSE(D().isItemEnabled(F::IDC_START_COURSE));
    EXPECT_TRUE(D().isItemEnabled(F::IDC_RESTART));

    D().userSelect(F::IDC_COURSES, 1);
    D().userType(F::IDC_START_AT, "2.5");
    D().userType(F::IDC_RACE_DISTANCE, "3");
    D().userClick(F::IDC_START_COURSE);
    EXPECT_EQ(D().itemText(F::IDC_RESTART_AT), "2.50");
    EXPECT_EQ(settings->GSGameName, "MV 2 KT LAN Session for Rowing - CourseID:1");
    // The choices are stored and read back.
    settings->LANServerLastCourseID = 0;
    // Both values are zeroed in memory first, so that the ones checked below can only come from
    // the stored copy.
    settings->LANServerLastStartAt = 0;
    MV2Game::Instance()->ReadRegistryGlobalData(2);
    EXPECT_EQ(settings->LANServerLastCourseID, 1);
    EXPECT_FLOAT_EQ(settings->LANServerLastStartAt, 2.5f);
    EXPECT_FLOAT_EQ(settings->LANServerLastRaceDist, 3.0f);
    const int course = mv2::mp::MV2MPManager::Instance()->Session().courseIndex;
    EXPECT_EQ(course, 1);
    // Folder names count courses from 1, so index 1 gives Course02. The empty last part adds the
    // trailing separator, without which the two paths would not compare equal.
    EXPECT_EQ(form->race().CurrentFolder(), form->sessionRoot() / "Course02" / "StartAt-2.50" / "RaceDist-3.00" / "");
    EXPECT_TRUE(D().isItemEnabled(F::IDC_RESTART));

    // A texture inside the program's folder is kept relative to it.
    const fs::path texture = CustomTextureFolder(programFolder) / "red.dds";
    std::ofstream(texture) << "dds";
    // The queued reply answers the file chooser that the browse button opens.
    system.script().push(ScriptedReply::choose(texture.string()));
    D().userClick(F::IDC_BROWSE_FEMALE_RIDER);
    EXPECT_EQ(D().itemText(F::IDC_FEMALE_RIDER_TEX), "./Characters/UserCustomTextures/row/red.dds");

    D().userClick(IDCANCEL);
    // Leaving the window asks the program to quit and also takes down the session manager, so no
    // instance remains.
    EXPECT_TRUE(quit);
    EXPECT_EQ(mv2::mp::MV2MPManager::Instance(), nullptr);
}

TEST_F(LanServerTest, TheChangeAvatarDialogChangesAParticipantButNeverAGhost) {
    OpenForm();
    Station& dee = Join("Dee", 0);
    ASSERT_TRUE(TickUntil([&] { return RowNamed(SlotOf(dee), "Dee") && RowNamed(1, "Fastest Female"); })) << Rows();
    const fs::path rider = programFolder / "blue.dds";
    std::ofstream(rider) << "dds";
    std::ofstream(programFolder / "blue.png") << "png bytes";

    // A ghost's row opens nothing: the reply stays queued.
    system.script().push(ScriptedReply::run({ScriptStep::click(IDOK)}, MV2ChangePlayer::kCaption));
    D().userDoubleClick(F::IDC_PARTICIPANTS, form->race().GhostSlot(0));
    EXPECT_EQ(system.script().size(), 1u);
    // The unused reply is dropped, or it would be the one to answer the next dialog.
    system.script().clear();

    // Cancel changes nothing.
    system.script().push(ScriptedReply::run(
        {ScriptStep::type(MV2ChangePlayer::IDC_NAME, "Zed"), ScriptStep::click(IDCANCEL)}, MV2ChangePlayer::kCaption));
    D().userDoubleClick(F::IDC_PARTICIPANTS, SlotOf(dee));
    EXPECT_STREQ(form->race().Players()[SlotOf(dee)].name, "Dee");

    const std::string longName(150, 'n');
    system.script().push(ScriptedReply::run(
        {ScriptStep::type(MV2ChangePlayer::IDC_NAME, longName), ScriptStep::select(MV2ChangePlayer::IDC_GENDER, 1),
         ScriptStep::type(MV2ChangePlayer::IDC_RIDER_TEXTURE, rider.string()), ScriptStep::wait(200),
         ScriptStep::click(IDOK)},
        MV2ChangePlayer::kCaption));
    D().userDoubleClick(F::IDC_PARTICIPANTS, SlotOf(dee));
    // Of the 150 characters typed, the record keeps the first 100, and the stations receive the
    // same shortened name.
    EXPECT_EQ(std::string(form->race().Players()[SlotOf(dee)].name), longName.substr(0, 100));
    EXPECT_EQ(Row(SlotOf(dee), 2), "male");
    EXPECT_EQ(Row(SlotOf(dee), 6), rider.string());
    // No bike texture was typed, so that column keeps its placeholder.
    EXPECT_EQ(Row(SlotOf(dee), 7), "{default}");
    // The others hear of it.
    ASSERT_TRUE(TickUntil([&] { return dee.engine.characters[SlotOf(dee)].name == longName.substr(0, 100); }));
}

TEST_F(LanServerTest, APreviewIsTheTexturesPictureTwin) {
    // Width and height differ so that a mix-up of the two would show.
    const auto png = mv2::scene::encodePng(*mv2::scene::Image::create(8, 4));
    ASSERT_TRUE(png);
    std::ofstream(programFolder / "red.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Has the right extension but no image data, for the case of a file that exists and cannot be
    // decoded.
    std::ofstream(programFolder / "text.png") << "picture";
    mv2::mp::MV2PlayerRecord record{};
    SlotTextures textures;
    ChangePlayerSetup setup{&engine, &record, &textures, 3, {}, programFolder};
    MV2ChangePlayer dialog(setup);
    // There is no red.dds on disk: the preview needs only the PNG of the same name, which
    // PreviewFileOf derives from the texture's path.
    EXPECT_TRUE(dialog.LoadTexturePreview(TextureKind::Rider, PreviewFileOf((programFolder / "red.dds").string())));
    EXPECT_EQ(dialog.Preview(TextureKind::Rider).width(), 8);
    EXPECT_EQ(dialog.Preview(TextureKind::Rider).height(), 4);
    // The rider's crop starts at pixel 10 of 64, and 10 / 64 = 0.15625.
    EXPECT_FLOAT_EQ(dialog.Preview(TextureKind::Rider).crop()[0], 0.15625f);
    // No bike picture has been loaded yet, so this edge is still at the full 1.0.
    EXPECT_FLOAT_EQ(dialog.Preview(TextureKind::Bike).crop()[2], 1.0f) << "a kind's crop comes with its picture";
    // A missing file and an undecodable one end the same way: the load reports failure and the
    // preview holds no image.
    for (const char* unusable : {"none.png", "text.png"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(dialog.LoadTexturePreview(TextureKind::Bike, (programFolder / unusable).string()));
        EXPECT_FALSE(dialog.Preview(TextureKind::Bike).hasImage());
    }

    // An empty slot opens with an empty name and "female"; OK keeps them.
    std::strcpy(record.name, "old");
    // The record's port is still zero, which marks the slot as empty, so the leftover name is not
    // offered and OK overwrites it with the empty one.
    system.script().push(ScriptedReply::run({ScriptStep::click(IDOK)}, MV2ChangePlayer::kCaption));
    EXPECT_EQ(MV2ChangePlayer::Run(nullptr, setup), IDOK);
    EXPECT_STREQ(record.name, "");
    const int gender = record.gender;
    EXPECT_EQ(gender, 0);
}

}  // namespace
}  // namespace mv2::mainapp
