#pragma once

#include "platform/audio/sound.h"

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

// The ride's sounds: a table of 22 numbered slots for the fixed and course sounds
// (countdown, start, crash, reverse, gear shift, ambient and trigger sounds, the
// exhibit's card-out sound), and free-standing 3D sounds that their creators own.
// Slots:  1-4 countdown "3", "2", "1", "GO"; 5 waiting; 6 the first ambient sound;
// 7 crash; 12-18 course sounds (ambient or trigger sound n at 12 + n); 19 reverse;
// 20 gear shift; 21 card out (exhibit mode).

inline constexpr int kSoundSlotCount = 22;
inline constexpr int kFirstCourseSoundSlot = 12;
inline constexpr int kLastCourseSoundSlot = 18;
inline constexpr uint32_t kSoundPlayLooping = 1;
inline constexpr int kMaxSoundDevices = 10;

using Sound3DBuffer = mv2::audio::Sound;

struct SoundDeviceEntry {
    std::string id;           // the name the device opens by
    std::string description;  // what the host shows
};

// Opens the selected sound device and loads the fixed slots from the working
// folder's "Sounds" folder and the course record. Without a selected device sound
// stays off. The arguments are the game record's sport and course, which the
// routine takes from the engine object itself.
bool SoundInit(int sport, int courseIndex);
void SoundShutdown();

// Replaces a slot's sound by a wave file at a volume level (0..100). A slot outside
// the table is refused with a log line.
bool SoundLoadSlot(const char* file, int slot, int level);
// The slot of course sound n (ambient sound n + 1, or trigger n's sound): 12 + n, or
// -1 when n would reach past the course sounds into the fixed slots 19 to 21.
int CourseSoundSlot(int n);
bool SoundLoadCourseSlot(const char* file, int n, int level);

// Plays a slot's sound unless it is playing already (flags: kSoundPlayLooping).
// False only for a slot outside the table; true while sound is off.
bool SoundPlaySlot(int slot, uint32_t flags);
// Stops a slot's sound when it plays. False only for a slot outside the table.
bool SoundStopSlot(int slot);
bool SoundStopAll();

// A mono PCM wave as a 3D sound; with `buffer3D` also its 3D controls. 1 on success.
int SoundCreate3D(const char* file, std::unique_ptr<mv2::audio::Sound>& sound, Sound3DBuffer** buffer3D, int level);
bool SoundPlay3D(mv2::audio::Sound* sound, Sound3DBuffer* buffer3D, uint32_t flags, const mv2::audio::Vec3& position,
                 float minDistance, float maxDistance, const mv2::audio::Vec3* velocity);
bool SoundStop(mv2::audio::Sound* sound);
bool SoundSetListener(float x, float y, float z, float frontX, float frontY, float frontZ, bool deferred);
// Applies the listener's settings to the 3D sounds; the frame render calls it once a frame.
void SoundCommitDeferred();

// The device list: emptied and filled anew by SoundEnumerateDevices, at most ten
// entries, the tenth reused when more devices come.
int SoundEnumerateDevices();
bool SoundEnumDevicesCallback(const char* id, const char* description);
const std::vector<SoundDeviceEntry>& SoundDevices();
// The device to open: an index into the list (the game record's Sound - 1); -1 none.
void SoundSelectDevice(int index);

// A level of 0..100 as a volume in hundredths of a decibel (100 -> 0 dB, 0 -> -50 dB).
int32_t SoundVolumeFromLevel(int level);

bool SoundIsOn();
const mv2::audio::Sound* SoundInSlot(int slot);
// Takes a slot's sound out of the table for a holder of its own (the slot is left
// empty); null for an empty slot or one outside the table.
std::unique_ptr<mv2::audio::Sound> SoundTakeSlot(int slot);
const std::string& SoundDeviceOpened();

const char* SoundErrorName(int32_t code);
void SoundLogDirectSoundError(int32_t code, const char* sourceFile, int line);
void SoundLogError(const char* text, std::source_location where = std::source_location::current());
