/*
 * Exercises the sound module's numbered slots, its 3D sounds, its device list and its error log
 * against small wave files written to a temporary folder. The module is a set of free functions
 * with process-wide state, so the order of calls matters: devices are enumerated, one is selected
 * by its index, and SoundInit then opens it and fills the fixed slots. Slots belong to the module
 * and are reached by number, while a 3D sound belongs to whoever created it. Failures show up as
 * return values and as lines in the log, and the tests check both.
 */
#include "engine/core/sound_slots.h"
#include "engine/core/tests/courses_fixture.h"
#include "testing/wave_files.h"

#include <chrono>
#include <thread>

namespace mv2::core::testing {
namespace {

using mv2::testing::waveFile;

// The fixed sounds in the working folder, the course's crash and reverse sounds, and
// sound chosen in the settings.
class SoundSlotsTest : public CourseTest {
protected:
    // The files go into "sounds/" while the module and the course record ask for "Sounds\", so
    // loading also depends on paths being matched across case and separator. The devices are
    // listed before index 0 is selected, because the index refers to that list.
    SoundSlotsTest() {
        for (const char* name : {"3.WAV", "2.wav", "1.WAV", "GO.WAV", "WAITING.WAV", "SHIFT.WAV", "crash.wav",
                                 "reverse.wav", "KardosaCardOut.wav"})
            tempRoot.writeFile(std::string("sounds/") + name, waveFile(1, 2205));
        tempRoot.writeFile("sounds/stereo.wav", waveFile(2, 22050));
        // The third argument makes this file something other than PCM, which the 3D test needs for
        // its refusal.
        tempRoot.writeFile("sounds/adpcm.wav", waveFile(1, 100, 2));
        game->ReadRegistryGameData();
        game->CourseData = std::make_unique<_CourseDataStruct>();
        game->CourseData->ImpactWave = ".\\Sounds\\crash.wav";
        game->CourseData->ReverseWave = ".\\Sounds\\reverse.wav";
        SoundEnumerateDevices();
        SoundSelectDevice(0);
    }
    // Slots and device choice outlive the fixture object, so they are cleared here to keep one
    // test's sounds out of the next.
    ~SoundSlotsTest() override {
        SoundShutdown();
        SoundSelectDevice(-1);
    }
};

// Each level below 100 takes off 50 hundredths of a decibel: level 50 gives (50 - 100) * 50 =
// -2500, which is -25 dB.
TEST(SoundVolume, LevelsBecomeHundredthsOfADecibel) {
    EXPECT_EQ(SoundVolumeFromLevel(100), 0);
    EXPECT_EQ(SoundVolumeFromLevel(50), -2500);
    EXPECT_EQ(SoundVolumeFromLevel(0), -5000);
}

TEST_F(SoundSlotsTest, InitOpensTheChosenDeviceAndLoadsTheFixedSlots) {
    ASSERT_TRUE(SoundInit(0, 0));
    EXPECT_TRUE(SoundIsOn());
    EXPECT_EQ(SoundDeviceOpened(), SoundDevices()[0].id);
    for (int slot : {1, 2, 3, 4, 5, 7, 19, 20}) {
        // An assertion and not an expectation, because the next line dereferences the pointer.
        ASSERT_NE(SoundInSlot(slot), nullptr) << slot;
        EXPECT_EQ(SoundInSlot(slot)->volume(), 0) << slot;
    }
    for (int slot : {0, 6, 8, 12, 18, 21}) EXPECT_EQ(SoundInSlot(slot), nullptr) << slot;
    EXPECT_EQ(logText(), "");

    // The exhibit mode adds the card-out sound.
    game->GlobalData->KardosaMode = true;
    // SoundInit is called again without a shutdown in between, and it must succeed and pick up the
    // changed mode.
    ASSERT_TRUE(SoundInit(0, 0));
    EXPECT_NE(SoundInSlot(21), nullptr);
}

// A false result from SoundInit does not mean that sound is off. Slot 3 is loaded before GO.WAV is
// reached and stays playable, while slot 5, where GO.WAV belongs, stays empty.
TEST_F(SoundSlotsTest, AMissingFixedSoundStopsLoadingButKeepsSoundOn) {
    std::filesystem::remove(tempRoot.path() / "sounds/GO.WAV");
    EXPECT_FALSE(SoundInit(0, 0));
    EXPECT_TRUE(SoundIsOn());
    EXPECT_NE(SoundInSlot(3), nullptr);
    EXPECT_EQ(SoundInSlot(5), nullptr);
    // The match stops before the line number, so edits that move the logging line do not break the
    // test.
    EXPECT_NE(logText().find("Couldn't load GO.WAV!  File: MV2DirectSound, line: "), std::string::npos) << logText();
    EXPECT_TRUE(SoundPlaySlot(3, 0));
    EXPECT_TRUE(SoundPlaySlot(5, 0));  // an empty slot is skipped
}

// With sound off, playing and stopping report success so that callers can go on, while loading,
// creating and placing the listener report failure. None of it may fill the log.
TEST_F(SoundSlotsTest, WithoutASoundDeviceEverythingIsSilentAndSucceeds) {
    SoundSelectDevice(-1);  // the game record's Sound 0
    EXPECT_FALSE(SoundInit(0, 0));
    EXPECT_FALSE(SoundIsOn());
    EXPECT_TRUE(SoundPlaySlot(1, kSoundPlayLooping));
    EXPECT_TRUE(SoundStopAll());
    std::unique_ptr<mv2::audio::Sound> sound;
    Sound3DBuffer* buffer = nullptr;
    EXPECT_EQ(SoundCreate3D("Sounds\\crash.wav", sound, &buffer, 100), 0);
    EXPECT_TRUE(SoundPlay3D(nullptr, nullptr, 0, {}, 1, 100, nullptr));
    EXPECT_FALSE(SoundSetListener(0, 0, 0, 0, 0, 1, false));
    EXPECT_FALSE(SoundLoadSlot("Sounds\\3.WAV", 1, 100));
    EXPECT_EQ(logText(), "");
}

TEST_F(SoundSlotsTest, SlotIndexesAreChecked) {
    ASSERT_TRUE(SoundInit(0, 0));
    EXPECT_FALSE(SoundPlaySlot(22, 0));
    EXPECT_FALSE(SoundPlaySlot(-1, 0));
    EXPECT_FALSE(SoundLoadSlot("Sounds\\3.WAV", 22, 100));
    EXPECT_NE(
        logText().find("SoundLoadSlot() there is no slot 22; \"Sounds\\3.WAV\" is not loaded.  File: MV2DirectSound"),
        std::string::npos)
        << logText();

    // Course sounds stay within 12..18, clear of the reverse, shift and card-out slots.
    EXPECT_EQ(CourseSoundSlot(0), 12);
    // The slot is 12 plus the course sound's index. Index 7 would land on 19, the reverse sound,
    // and is therefore refused with -1.
    EXPECT_EQ(CourseSoundSlot(6), 18);
    EXPECT_EQ(CourseSoundSlot(7), -1);
    EXPECT_EQ(CourseSoundSlot(-1), -1);
    // The pointer is kept to show that the refused load did not replace the sound in slot 19.
    const mv2::audio::Sound* reverse = SoundInSlot(19);
    EXPECT_FALSE(SoundLoadCourseSlot("Sounds\\stereo.wav", 7, 50));
    EXPECT_EQ(SoundInSlot(19), reverse);
    EXPECT_NE(logText().find("SoundLoadCourseSlot() course sound 7 has no slot"), std::string::npos);
    ASSERT_TRUE(SoundLoadCourseSlot("Sounds\\stereo.wav", 2, 50));
    EXPECT_EQ(SoundInSlot(14)->volume(), -2500);
}

// Playback is first allowed to advance, so a restart would show as an offset that falls back
// towards zero.
TEST_F(SoundSlotsTest, APlayingSlotIsNotRestarted) {
    ASSERT_TRUE(SoundInit(0, 0));
    ASSERT_TRUE(SoundLoadSlot("Sounds\\stereo.wav", 6, 100));  // one second of sound
    ASSERT_TRUE(SoundPlaySlot(6, kSoundPlayLooping));
    const mv2::audio::Sound* sound = SoundInSlot(6);
    // The offset is polled with a time limit because a device may start late. Looping keeps the
    // sound playing however long the thread sleeps.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sound->sampleOffset() < 1000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int32_t before = sound->sampleOffset();
    // Without this check an offset of 0 would let the comparison below pass even after a restart.
    ASSERT_GE(before, 1000);
    EXPECT_TRUE(SoundPlaySlot(6, kSoundPlayLooping));
    EXPECT_GE(sound->sampleOffset(), before);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_TRUE(SoundStopAll());
    EXPECT_FALSE(sound->isPlaying());
}

TEST_F(SoundSlotsTest, ThreeDSoundsAreMonoPcm) {
    ASSERT_TRUE(SoundInit(0, 0));
    std::unique_ptr<mv2::audio::Sound> sound;
    Sound3DBuffer* buffer = nullptr;
    EXPECT_EQ(SoundCreate3D("Sounds\\stereo.wav", sound, &buffer, 100), 0);
    EXPECT_NE(logText().find("Wave file must be mono for 3D control."), std::string::npos);
    EXPECT_TRUE(SoundLoadSlot("Sounds\\stereo.wav", 6, 100));  // the same file serves a slot
    EXPECT_EQ(SoundCreate3D("Sounds\\adpcm.wav", sound, &buffer, 100), 0);
    EXPECT_NE(logText().find("Wave file must be PCM for 3D control."), std::string::npos);
    // Neither refused file may leave a sound behind in the caller's pointer.
    EXPECT_EQ(sound, nullptr);

    ASSERT_EQ(SoundCreate3D("Sounds\\crash.wav", sound, &buffer, 50), 1);
    // The 3D buffer is the sound object itself seen through another pointer. The unique_ptr owns
    // it, so buffer must not be used after sound is reset.
    ASSERT_EQ(buffer, sound.get());
    EXPECT_EQ(sound->volume(), -2500);
    mv2::audio::Vec3 velocity{1, 0, 0};
    EXPECT_TRUE(SoundPlay3D(sound.get(), buffer, 0, {3, 0, 4}, 0.5f, 200, &velocity));
    EXPECT_FLOAT_EQ(buffer->minDistance(), 1.0f);  // below 1: left as it was
    EXPECT_FLOAT_EQ(buffer->maxDistance(), 200);
    EXPECT_FLOAT_EQ(buffer->position().z, 4);
    EXPECT_TRUE(sound->isPlaying());
    // A sound that plays is not moved or restarted.
    EXPECT_TRUE(SoundPlay3D(sound.get(), buffer, 0, {9, 9, 9}, 1, 300, nullptr));
    // Still 4 and not 9: the second call returned true but changed nothing.
    EXPECT_FLOAT_EQ(buffer->position().z, 4);
    EXPECT_TRUE(SoundStop(sound.get()));
    EXPECT_FALSE(SoundStop(nullptr));
    // With sound on, a null sound is a failure here, whereas the same call succeeds when no device
    // is open.
    EXPECT_FALSE(SoundPlay3D(nullptr, buffer, 0, {}, 1, 1, nullptr));

    // Without its 3D controls a sound does not play through SoundPlay3D.
    std::unique_ptr<mv2::audio::Sound> flat;
    // Passing null for the buffer creates the sound without 3D controls. SoundPlay3D then returns
    // true but leaves it silent.
    ASSERT_EQ(SoundCreate3D("Sounds\\crash.wav", flat, nullptr, 100), 1);
    EXPECT_TRUE(SoundPlay3D(flat.get(), nullptr, 0, {}, 1, 1, nullptr));
    EXPECT_FALSE(flat->isPlaying());

    // The listener moves to z = 500 while the sound sits at (3, 0, 4), about 496 away and well
    // past its maximum distance of 200. The move is committed before the muting is checked.
    EXPECT_TRUE(SoundSetListener(0, 0, 500, 0, 0, 1, true));
    SoundCommitDeferred();
    EXPECT_TRUE(buffer->mutedByDistance());
    // The creators delete their 3D sounds when they like, also after the module shut down.
    SoundShutdown();
    EXPECT_FALSE(SoundStop(nullptr));
    EXPECT_TRUE(SoundStop(sound.get()));
    sound.reset();
    flat.reset();
}

// The entry with a null id is accepted but not listed, so "Speakers 1" comes first. Once ten
// entries are held, each further device overwrites the last one: device11 takes the place of
// device10.
TEST_F(SoundSlotsTest, TheDeviceListHoldsTenEntries) {
    SoundShutdown();
    EXPECT_TRUE(SoundDevices().empty());
    EXPECT_TRUE(SoundEnumDevicesCallback(nullptr, "Primary Sound Driver"));
    for (int n = 1; n <= 11; ++n) {
        std::string id = "device" + std::to_string(n);
        EXPECT_TRUE(SoundEnumDevicesCallback(id.c_str(), ("Speakers " + std::to_string(n)).c_str()));
    }
    ASSERT_EQ(SoundDevices().size(), 10u);
    EXPECT_EQ(SoundDevices()[0].description, "Speakers 1");
    EXPECT_EQ(SoundDevices()[9].id, "device11");
    EXPECT_EQ(SoundDevices()[9].description, "Speakers 11");
    SoundEnumDevicesCallback("device12", "");
    EXPECT_EQ(SoundDevices()[9].id, "device12");
    EXPECT_EQ(SoundDevices()[9].description, "Speakers 11");  // an empty description keeps the text

    EXPECT_EQ(SoundEnumerateDevices(), static_cast<int>(mv2::audio::Device::OutputDevices().size()));
    // A choice beyond the list falls back to the default device, with a line in the log.
    SoundSelectDevice(5);
    EXPECT_TRUE(SoundInit(0, 0));
    SoundSelectDevice(0);
}

// EXPECT_STREQ compares the characters, where EXPECT_EQ would compare pointers. An unknown code
// still gets a printable text.
TEST(SoundErrors, NamesOfTheResultCodes) {
    EXPECT_STREQ(SoundErrorName(mv2::audio::BadFormat), "DSERR_BADFORMAT");
    EXPECT_STREQ(SoundErrorName(mv2::audio::NoDriver), "DSERR_NODRIVER");
    EXPECT_STREQ(SoundErrorName(mv2::audio::InvalidParam), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(SoundErrorName(mv2::audio::Uninitialized), "DSERR_UNINITIALIZED");
    EXPECT_STREQ(SoundErrorName(12345), "Unknown Error");
}

TEST_F(SoundSlotsTest, AFailureIsLoggedWithItsName) {
    SoundLogDirectSoundError(mv2::audio::BadFormat, "MV2DirectSound", 42);
    // The code is printed as a signed 32-bit number, so 0x88780064 appears as -2005401500. The
    // whole line is compared, wording and newline included.
    EXPECT_EQ(logText(), "ERROR - \"DSERR_BADFORMAT\" code: -2005401500 occured in MV2DirectSound, line: 42\n");
}

}  // namespace
}  // namespace mv2::core::testing
