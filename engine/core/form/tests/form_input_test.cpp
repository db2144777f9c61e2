/*
 * Feeds the form single key presses, releases, touch regions, clicks and activation changes, and
 * checks what each leaves behind. The results show up in the form's own flags, the game's data
 * blocks, the shared start state or the list of calls the equipment library received. Presses
 * drive the speed, while the releases tested here step views and riders, flip switches, collect
 * the typed code and ask for an end or a restart. Several tests first show a key doing nothing
 * until a frame timer exists.
 */
#include "engine/core/form/tests/form_fixture.h"
#include "engine/core/sound_slots.h"
#include "testing/wave_files.h"

namespace mv2::core::testing {
namespace {

using namespace mv2::window;
using mv2::testing::recordingEquipment;

using FormKeys = FormTest;

TEST_F(FormKeys, KeyboardSpeedWithoutAMachine) {
    for (int i = 0; i < 5; ++i) keyDown(VK_PRIOR);
    EXPECT_EQ(form->speedInput, 0.0f) << "without a frame clock the speed keys wait for the ride";

    withFrameTimer();
    // Five presses at 5 mph each give 25, and the coasting target follows the speed.
    for (int i = 0; i < 5; ++i) keyDown(VK_PRIOR);
    EXPECT_EQ(form->speedInput, 25.0f);
    EXPECT_EQ(form->coastTarget, 25.0f);
    keyDown(VK_HOME);
    EXPECT_EQ(form->speedInput, 500.0f);
    EXPECT_EQ(form->coastTarget, 500.0f);
    keyDown(VK_PRIOR);
    EXPECT_EQ(form->speedInput, 500.0f) << "500 mph is the keyboard's limit";
    keyDown(VK_END);
    EXPECT_EQ(form->speedInput, 0.0f);
    EXPECT_EQ(form->coastTarget, 0.0f);
    keyDown(VK_NEXT);
    EXPECT_EQ(form->speedInput, 0.0f) << "never below 0";

    // The skating style's Page Down lowers only the coasting target.
    game->CourseData->CharStyle = 102;
    // Both values start from 0 here: two presses raise each to 10, then Page Down takes 5 off the
    // target alone.
    keyDown(VK_PRIOR);
    keyDown(VK_PRIOR);
    keyDown(VK_NEXT);
    EXPECT_EQ(form->speedInput, 10.0f);
    EXPECT_EQ(form->coastTarget, 5.0f);

    // A machine sets the speed itself; in the exhibit mode without one the keys set the heart rate.
    engineStart().deviceType = 7;
    keyDown(VK_PRIOR);
    EXPECT_EQ(form->speedInput, 10.0f);
    game->GlobalData->KardosaMode = true;
    game->GameData->HeartRate = 198;
    keyDown(VK_PRIOR);
    EXPECT_EQ(game->GameData->HeartRate, 200);
}

TEST_F(FormKeys, EveryKeyPressGoesToTheEquipmentLibraryWithItsMaskedWord) {
    // The expected words show the mask: the high half with its scan code and repeat bit is
    // dropped, and so is bit 0, which turns 0x0011 into 0x10.
    keyDown(VK_SPACE, 0x00390001);
    keyDown('A', 0x401E0011);
    EXPECT_EQ(recordingEquipment().calls,
              (std::vector<std::string>{"ComStuffSetKeyDownEvent(32, 0x0)", "ComStuffSetKeyDownEvent(65, 0x10)"}));
    EXPECT_TRUE(game->GameData->ScreenshotRequest);
}

TEST_F(FormKeys, PointOfViewStepsThroughTheCameraModes) {
    // The cycle is 0, 1, 2, 10, 11, 12 and back to 0. Mode 5 lies outside it and joins at 10.
    struct Case {
        int from, to;
    } cases[] = {{0, 1}, {1, 2}, {2, 10}, {10, 11}, {11, 12}, {12, 0}, {5, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        game->CourseData->POV = c.from;
        keyUp('V');
        EXPECT_EQ(game->CourseData->POV, c.to);
    }
}

TEST_F(FormKeys, FollowedRiderStepsToTheNextBikeThatExists) {
    withRiders(4);
    game->GameData->FollowedRider = 2;
    keyUp('I');
    EXPECT_EQ(game->GameData->FollowedRider, 3);
    // withRiders fills slots 0 to 3 and leaves the others null, so a step from 4 finds no rider
    // and falls back to the user's slot.
    game->GameData->FollowedRider = 4;
    keyUp('I');
    EXPECT_EQ(game->GameData->FollowedRider, 0) << "there is no bike 4";
    // Without a machine, this release would step from 0 to rider 1, so a result of 0 shows that
    // the key was ignored.
    engineStart().deviceType = 7;
    keyUp('I');
    EXPECT_EQ(game->GameData->FollowedRider, 0) << "a machine's ride keeps its rider";
}

TEST_F(FormKeys, KeypadReleasesAreToldFromTheLettersSharingTheirCodes) {
    const bool alpha = form->alphaTestSwitch, world = form->courseWorldSwitch;
    engineStart().shiftHeld = true;
    // Keypad 1, 3, 4 and 6 have the key codes 0x61, 0x63, 0x64 and 0x66, the same numbers as the
    // characters a, c, d and f. Only the scan code in the message word can tell them apart.
    keyUp(VK_NUMPAD1, keypadRelease(0x4F));
    keyUp(VK_NUMPAD3, keypadRelease(0x51));
    keyUp(VK_NUMPAD4, keypadRelease(0x4B));
    EXPECT_EQ(form->alphaTestSwitch, alpha);
    EXPECT_EQ(form->courseWorldSwitch, world);
    EXPECT_FALSE(form->debugDisplay);

    const bool steeringOff = form->steeringOff;
    game->CourseData->POV = 2;
    keyUp(VK_NUMPAD6, keypadRelease(0x4D));
    EXPECT_EQ(game->CourseData->POV, 10) << "keypad 6 steps the view as V does";
    EXPECT_EQ(form->steeringOff, steeringOff);

    // The same codes from elsewhere act as their letters.
    keyUp(VK_NUMPAD1, 0x1);
    EXPECT_NE(form->alphaTestSwitch, alpha);
    keyUp('F');
    EXPECT_NE(form->steeringOff, steeringOff);
    // steeringOff has just flipped, so its old value is the opposite of the new one, and that is
    // what Steering must hold.
    EXPECT_EQ(game->GameData->Steering, steeringOff);
    keyUp('D');
    EXPECT_TRUE(form->debugDisplay) << "Shift and D toggle the collision outlines";

    // Keypad + and - hold the speed keys on their first press only.
    withFrameTimer();
    // Bit 30 says the key was already down, which marks an automatic repeat; 0x4E is the same scan
    // code as in the first press below.
    keyDown(VK_ADD, 0x404E0001);
    EXPECT_FALSE(form->speedUpKey) << "a repeat is no first press";
    keyDown(VK_ADD, keypadPress(0x4E));
    EXPECT_TRUE(form->speedUpKey);
    keyUp(VK_ADD, keypadRelease(0x4E));
    EXPECT_FALSE(form->speedUpKey);
}

TEST_F(FormKeys, EndingKeysAndTheRightButton) {
    keyUp(VK_ESCAPE);
    EXPECT_TRUE(form->endRequested);
    // Cleared by hand so that only the right click can satisfy the next expectation.
    form->endRequested = false;
    form->OnRightButtonUp();
    EXPECT_TRUE(form->endRequested) << "a right click ends the ride";

    form->endRequested = false;
    game->GlobalData->KardosaMode = true;
    form->OnRightButtonUp();
    EXPECT_FALSE(form->endRequested) << "but not in the exhibit mode";
}

TEST_F(FormKeys, ExhibitExitCodeEndsTheRideOnlyWithTheStoredCode) {
    // The file has to be in the temporary working folder before SoundInit loads the slots.
    root.writeFile("sounds/KardosaCardOut.wav", mv2::testing::waveFile(1, 22050));
    _GlobalDataStruct& global = *game->GlobalData;
    global.KardosaMode = true;
    global.KardosaCheckScannerForExit = true;
    global.KardosaDefaultBarcode = "917";
    SoundEnumerateDevices();
    SoundSelectDevice(0);
    SoundInit(0, 0);  // the other fixed sounds are missing, which stops loading them
    ASSERT_TRUE(SoundIsOn());
    // Slot 21 serves as the sign of an accepted code below, so the test stops here rather than use
    // a null sound.
    ASSERT_NE(SoundInSlot(21), nullptr);

    engineStart().exitCodeCheck = true;  // the start's check, not yet taken by the first frame
    // Codes are compared as text: as numbers, 0917 and 917 would be equal.
    typeKeys("0917");
    keyUp(VK_RETURN);
    EXPECT_FALSE(SoundInSlot(21)->isPlaying()) << "0917 is not 917";
    EXPECT_FALSE(form->endRequested);

    // The stored text ends up as 917 and not 0917917, so the rejected entry does not stay in front
    // of the new one.
    typeKeys("917");
    keyUp(VK_RETURN);
    EXPECT_TRUE(SoundInSlot(21)->isPlaying());
    EXPECT_FALSE(form->endRequested) << "the frame tick takes the start's check";
    EXPECT_EQ(engineStart().typedCode, "917") << "the frame tick compares the text once more";

    // With the start's check out of the way, Return itself ends the ride on a match.
    engineStart().exitCodeCheck = false;
    keyUp(VK_ESCAPE);
    EXPECT_TRUE(form->endRequested) << "Esc still ends the ride";
    form->endRequested = false;
    typeKeys("917");
    keyUp(VK_RETURN);
    EXPECT_TRUE(form->endRequested);
    // The sound state lies outside the fixture, whose destructor does not reset it, so the test
    // shuts it down itself.
    SoundShutdown();
    SoundSelectDevice(-1);
}

TEST_F(FormKeys, TypedCodeKeepsAtMost255Digits) {
    game->GlobalData->KardosaMode = true;
    game->GlobalData->KardosaCheckScannerForExit = true;
    for (int i = 0; i < 300; ++i) keyUp('7');
    // The text is full by now, and this release must leave it as it is.
    keyUp('X');
    EXPECT_EQ(engineStart().typedCode, std::string(255, '7'));
}

TEST_F(FormKeys, TouchRegionsAndTheirKeys) {
    form->hudLayout = 2;
    form->OnTouchRegion(0);
    EXPECT_EQ(form->hudLayout, 0);
    keyUp(VK_TAB);
    EXPECT_EQ(form->hudLayout, 1);
    form->OnTouchRegion(2);
    EXPECT_TRUE(form->orbitHeld);
    form->OnTouchRegion(4);
    EXPECT_TRUE(form->orbiting);
    // One release of O ends both states, the held orbit from region 2 and the running one from
    // region 4.
    keyUp('O');
    EXPECT_FALSE(form->orbitHeld);
    EXPECT_FALSE(form->orbiting);
    form->OnTouchRegion(1);
    EXPECT_TRUE(form->lookBackRequest);
    form->OnTouchRegion(8);
    EXPECT_TRUE(form->endRequested);
}

TEST_F(FormKeys, InactiveWindowGetsTheTenMillisecondFrameTimerUntilTheRideHasEnded) {
    // Moves 20 ms on, past the 10 ms interval, and takes every waiting timer message, so that a
    // later call cannot be misled by an old one.
    auto timerComes = [&] {
        clock.advanceMs(20);
        Msg msg;
        bool came = false;
        while (peekMessage(msg, window, WM_TIMER, WM_TIMER, PM_REMOVE)) came |= msg.wParam == kInactiveFrameTimerId;
        return came;
    };
    form->endRequested = true;  // before the first frame: the timer still follows the activation
    form->OnActivate(false);
    EXPECT_FALSE(form->active);
    EXPECT_TRUE(timerComes());
    form->OnActivate(true);
    EXPECT_TRUE(form->active);
    EXPECT_FALSE(timerComes());

    // endRequested is still set from above. Once the first frame is over it counts, and losing the
    // activation no longer starts the timer.
    form->firstFrame = false;
    form->OnActivate(false);
    EXPECT_FALSE(timerComes()) << "a ride that has ended gets no more frames";
}

TEST_F(FormKeys, RestartKeyWaitsForTheRideAndClearsTheFlight) {
    keyUp('S');
    EXPECT_FALSE(form->restartRequest);
    withFrameTimer();
    // Both fields get values other than 0, so the zeros below prove that the key cleared them.
    form->speedInput = 12;
    game->GameData->FreeCameraDistance = 99;
    keyUp('S');
    EXPECT_TRUE(form->restartRequest);
    EXPECT_EQ(form->speedInput, 0.0f);
    EXPECT_EQ(game->GameData->FreeCameraDistance, 0.0f);
}

}  // namespace
}  // namespace mv2::core::testing
