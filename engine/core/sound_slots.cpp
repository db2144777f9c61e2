/*
 * Opens one output device and plays wave files on it, from a table of numbered slots or as
 * separate 3D sounds that belong to their callers. The device, the slots, the device list and the
 * selection live in one static module shared by the functions here. The device list and the
 * selection have to be in place before SoundInit, which opens the device, raises the sound-on flag
 * and fills the fixed slots. While that flag is down, loading fails, but playing a valid slot
 * still reports success, so callers need not care whether the machine has sound.
 */
#include "engine/core/sound_slots.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/working_folder.h"
#include "platform/audio/wave_file.h"

#include <array>

using mv2::audio::Device;
using mv2::audio::Result;
using mv2::audio::Sound;
using mv2::audio::Vec3;
using mv2::audio::Wave;

namespace {

// Goes into the log in the place of a source file name.
constexpr const char* kSoundSource = "MV2DirectSound";
constexpr int kFullLevel = 100;

// soundOn is true only while device is set: SoundInit raises it after a successful open, and
// closeDevice drops both. Code that has tested soundOn may therefore use device without a null
// check. Members are destroyed in reverse order, so with device declared first the slots' sounds
// go before the device they were created on.
struct SoundModule {
    std::unique_ptr<Device> device;
    bool soundOn = false;
    std::array<std::unique_ptr<Sound>, kSoundSlotCount> slots;
    std::vector<SoundDeviceEntry> devices;
    // An index into devices, or -1 for none. It outlives SoundShutdown, which empties the list, so
    // a later SoundInit opens by an empty name unless the devices are enumerated again first.
    int selectedDevice = -1;
};

SoundModule& module() {
    static SoundModule state;
    return state;
}

bool validSlot(int slot) { return slot >= 0 && slot < kSoundSlotCount; }

// Sound files are named relative to the working folder ("Sounds\3.WAV"), or with a
// full path; either way found without regard to case.
std::filesystem::path soundPath(const char* file) {
    std::string name = file ? file : "";
    if (!name.empty() && name[0] == '/') return name;
    return mv2::core::workingFile(name.c_str());
}

Result loadWave(const char* file, Wave& wave) {
    std::string error;
    return mv2::audio::LoadWave(soundPath(file), wave, error);
}

// The device chosen in the settings, or the default one when the choice is no
// longer among the machine's devices.
Result openSelectedDevice(SoundModule& m) {
    m.device = std::make_unique<Device>();
    std::string error;
    // SoundInit has already turned away a negative selection, so only the upper end is tested.
    // With three devices listed, 2 picks the last and 3 leaves the name empty.
    bool chosen = m.selectedDevice < static_cast<int>(m.devices.size());
    std::string name = chosen ? m.devices[m.selectedDevice].id : std::string();
    Result r = m.device->open(name, error);
    // When nothing was chosen, the first attempt already used the empty name, so only a named
    // device gets a second try.
    if (r != mv2::audio::Ok && chosen) {
        SoundLogError(("SoundInit() " + error + "; the default device is used").c_str());
        r = m.device->open("", error);
    }
    return r;
}

// The sounds were created on the device, so they are stopped and freed while it still exists. Only
// sounds in the table are touched; one made by SoundCreate3D or taken by SoundTakeSlot stays with
// its holder. Calling this with nothing open does no harm.
void closeDevice(SoundModule& m) {
    for (auto& slot : m.slots) {
        if (slot) slot->stop();
        slot.reset();
    }
    m.device.reset();
    m.soundOn = false;
}

struct FixedSound {
    int slot;
    std::string file;
    const char* failure;
};

}  // namespace

// Each level step is worth 50 hundredths, half a decibel: level 60 gives 60 * 50 - 5000 = -2000,
// or -20 dB. The level is not clamped, so callers must keep it within 0 to 100.
int32_t SoundVolumeFromLevel(int level) { return level * 50 - 5000; }

// Starts from a closed device each time, so a repeated call also empties the course slots, and
// they have to be loaded again afterwards. With no device selected it only closes what was open.
bool SoundInit(int, int) {
    SoundModule& m = module();
    closeDevice(m);
    if (m.selectedDevice < 0) return false;
    if (Result r = openSelectedDevice(m); r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        SoundLogError("g_pSoundManager->Initialize failed");
        closeDevice(m);
        return false;
    }
    if (Result r = m.device->setListener({0, 0, 0}, {0, 0, 1}, {0, 1, 0}); r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        SoundLogError("Get3DListenerInterface failed");
        closeDevice(m);
        return false;
    }
    // Must come before the loads below, because SoundLoadSlot refuses to load while the flag is
    // down.
    m.soundOn = true;
    const _GameStruct* game = MV2Game::GetGameData();
    bool pedalCar = game && game->Sport == 3;
    // A smaller rolloff factor makes 3D sounds fade less with distance. Without a game record the
    // larger factor applies.
    m.device->setRolloffFactor(pedalCar ? 0.7f : 2.0f);
    m.device->setDistanceFactor(0.3f);
    m.device->commit();

    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    // A failure here is only logged, unlike one in the fixed table below, which makes SoundInit
    // return false.
    if (global && global->KardosaMode && !SoundLoadSlot("Sounds\\KardosaCardOut.wav", 21, kFullLevel))
        SoundLogError("Couldn't load KARDOSA_CARDOUT!");

    const _CourseDataStruct* course = MV2Game::GetCourseData();
    const FixedSound fixed[] = {
        {1, "Sounds\\3.WAV", "Couldn't load 3.WAV!"},
        {2, "Sounds\\2.WAV", "Couldn't load GETREADY.WAV!"},
        {3, "Sounds\\1.WAV", "Couldn't load 1.WAV!"},
        {4, "Sounds\\GO.WAV", "Couldn't load GO.WAV!"},
        {5, "Sounds\\WAITING.WAV", "Couldn't load WAITING.WAV!"},
        {20, "Sounds\\SHIFT.WAV", "Couldn't load SHIFT.WAV!"},
        {7, course ? course->ImpactWave : std::string(), "Couldn't load CRASH_0!"},
        {19, course ? course->ReverseWave : std::string(), "Couldn't load REVERSE!"},
    };
    // The first file that fails ends the loop, so later entries stay unloaded. The device remains
    // open and sound stays on, and the slots filled so far can still be played.
    for (const FixedSound& sound : fixed) {
        if (!SoundLoadSlot(sound.file.c_str(), sound.slot, kFullLevel)) {
            SoundLogError(sound.failure);
            return false;
        }
    }
    return true;
}

void SoundShutdown() {
    SoundModule& m = module();
    closeDevice(m);
    m.devices.clear();
}

// The slot number is checked before the sound-on flag, so a wrong slot is logged even with sound
// off.
bool SoundLoadSlot(const char* file, int slot, int level) {
    SoundModule& m = module();
    if (!validSlot(slot)) {
        SoundLogError(("SoundLoadSlot() there is no slot " + std::to_string(slot) + "; \"" + (file ? file : "") +
                       "\" is not loaded.")
                          .c_str());
        return false;
    }
    if (!m.soundOn) return false;
    Wave wave;
    if (loadWave(file, wave) != mv2::audio::Ok) return false;
    std::unique_ptr<Sound> sound;
    std::string error;
    Result r = Sound::Create(*m.device, wave, Sound::Plain, false, sound, error);
    if (r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        SoundLogError("Could not create sound object.");
        return false;
    }
    sound->setVolume(SoundVolumeFromLevel(level));
    // The old sound is given up only now that the new one is complete, so any failure above leaves
    // the slot as it was.
    if (m.slots[slot]) m.slots[slot]->stop();
    m.slots[slot] = std::move(sound);
    return true;
}

int CourseSoundSlot(int n) {
    // n = 6 gives 18, the last course slot; n = 7 would give 19, a fixed slot, and yields -1
    // instead.
    int slot = kFirstCourseSoundSlot + n;
    return (n >= 0 && slot <= kLastCourseSoundSlot) ? slot : -1;
}

bool SoundLoadCourseSlot(const char* file, int n, int level) {
    int slot = CourseSoundSlot(n);
    if (slot < 0) {
        SoundLogError(("SoundLoadCourseSlot() course sound " + std::to_string(n) + " has no slot; \"" +
                       (file ? file : "") + "\" is not loaded.")
                          .c_str());
        return false;
    }
    return SoundLoadSlot(file, slot, level);
}

bool SoundPlaySlot(int slot, uint32_t flags) {
    if (!validSlot(slot)) return false;
    SoundModule& m = module();
    // An empty slot counts as success too. A sound that is still playing is not restarted.
    if (!m.soundOn || !m.slots[slot] || m.slots[slot]->isPlaying()) return true;
    m.slots[slot]->play(flags & kSoundPlayLooping);
    return true;
}

bool SoundStopSlot(int slot) {
    if (!validSlot(slot)) return false;
    // SoundStop returns false for an empty slot; that result is dropped, since only a bad slot
    // number counts as failure here.
    SoundStop(module().slots[slot].get());
    return true;
}

bool SoundStopAll() {
    for (auto& slot : module().slots)
        if (slot && slot->isPlaying()) slot->stop();
    return true;
}

// On failure neither sound nor buffer3D is written. On success any sound the caller's pointer held
// before is destroyed by the assignment.
int SoundCreate3D(const char* file, std::unique_ptr<Sound>& sound, Sound3DBuffer** buffer3D, int level) {
    SoundModule& m = module();
    if (!m.soundOn) return 0;
    Wave wave;
    if (Result r = loadWave(file, wave); r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        return 0;
    }
    if (wave.format.channels >= 2) {
        SoundLogError("Wave file must be mono for 3D control.");
        return 0;
    }
    if (!wave.isPcm()) {
        SoundLogError("Wave file must be PCM for 3D control.");
        return 0;
    }
    std::unique_ptr<Sound> made;
    std::string error;
    Result r = Sound::Create(*m.device, wave, Sound::Positional, true, made, error);
    if (r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        SoundLogError("Could not create sound object.");
        return 0;
    }
    made->setVolume(SoundVolumeFromLevel(level));
    // Taken before the move, which leaves made empty. It points to the same object that sound
    // owns, so it must not be used once that owner lets go.
    if (buffer3D) *buffer3D = made.get();
    sound = std::move(made);
    return 1;
}

bool SoundPlay3D(Sound* sound, Sound3DBuffer* buffer3D, uint32_t flags, const Vec3& position, float minDistance,
                 float maxDistance, const Vec3* velocity) {
    if (!module().soundOn) return true;
    if (!sound) return false;
    // Position, velocity and distances are set only when a sound is about to start; calling this
    // for one already playing does not move it.
    if (!buffer3D || sound->isPlaying()) return true;
    buffer3D->setPosition(position);
    buffer3D->setVelocity(velocity ? *velocity : Vec3{});
    // A distance below 1 means the sound keeps the one it has.
    if (minDistance >= 1) buffer3D->setMinDistance(minDistance);
    if (maxDistance >= 1) buffer3D->setMaxDistance(maxDistance);
    return sound->play(flags & kSoundPlayLooping) == mv2::audio::Ok;
}

bool SoundStop(Sound* sound) {
    if (!sound) return false;
    if (sound->isPlaying()) sound->stop();
    return true;
}

bool SoundSetListener(float x, float y, float z, float frontX, float frontY, float frontZ, bool deferred) {
    SoundModule& m = module();
    if (!m.soundOn) return false;
    Result r = m.device->setListener({x, y, z}, {frontX, frontY, frontZ}, {0, 1, 0}, deferred);
    if (r != mv2::audio::Ok) {
        SoundLogDirectSoundError(r, kSoundSource, __LINE__);
        return false;
    }
    return true;
}

void SoundCommitDeferred() {
    if (module().soundOn) module().device->commit();
}

bool SoundEnumDevicesCallback(const char* id, const char* description) {
    std::vector<SoundDeviceEntry>& devices = module().devices;
    // The entry without an identifier stands for "whatever the system uses" and is no device.
    if (!id || !*id) return true;
    // Once ten entries exist, back() is the tenth and gets overwritten: of twelve devices, the
    // last entry ends up naming the twelfth, and the tenth and eleventh are lost.
    if (static_cast<int>(devices.size()) < kMaxSoundDevices) devices.emplace_back();
    SoundDeviceEntry& entry = devices.back();
    entry.id = id;
    if (description && *description) entry.description = description;
    return true;
}

// The selection is not adjusted, so after a new enumeration the same index may name another
// device.
int SoundEnumerateDevices() {
    module().devices.clear();
    for (const std::string& name : Device::OutputDevices()) SoundEnumDevicesCallback(name.c_str(), name.c_str());
    return static_cast<int>(module().devices.size());
}

const std::vector<SoundDeviceEntry>& SoundDevices() { return module().devices; }

// Takes effect at the next SoundInit; a device already open stays in use. An index past the list
// is accepted here and dealt with in openSelectedDevice.
void SoundSelectDevice(int index) { module().selectedDevice = index < 0 ? -1 : index; }

bool SoundIsOn() { return module().soundOn; }

// The table keeps ownership, so the pointer is good only until the slot is reloaded or the device
// closed.
const Sound* SoundInSlot(int slot) { return validSlot(slot) ? module().slots[slot].get() : nullptr; }

// The sound is not stopped on the way out; if it was playing, stopping it becomes the new holder's
// task.
std::unique_ptr<Sound> SoundTakeSlot(int slot) { return validSlot(slot) ? std::move(module().slots[slot]) : nullptr; }

const std::string& SoundDeviceOpened() {
    static const std::string none;
    return module().device ? module().device->name() : none;
}

const char* SoundErrorName(int32_t code) {
    switch (code) {
        case mv2::audio::Unsupported: return "DSERR_UNSUPPORTED";
        case mv2::audio::Generic: return "DSERR_GENERIC";
        case mv2::audio::NoAggregation: return "DSERR_NOAGGREGATION";
        case mv2::audio::OutOfMemory: return "DSERR_OUTOFMEMORY";
        case mv2::audio::InvalidParam: return "DSERR_INVALIDPARAM";
        case mv2::audio::Allocated: return "DSERR_ALLOCATED";
        case mv2::audio::ControlUnavailable: return "DSERR_CONTROLUNAVAIL";
        case mv2::audio::InvalidCall: return "DSERR_INVALIDCALL";
        case mv2::audio::PriorityLevelNeeded: return "DSERR_PRIOLEVELNEEDED";
        case mv2::audio::BadFormat: return "DSERR_BADFORMAT";
        case mv2::audio::NoDriver: return "DSERR_NODRIVER";
        case mv2::audio::AlreadyInitialized: return "DSERR_ALREADYINITIALIZED";
        case mv2::audio::BufferLost: return "DSERR_BUFFERLOST";
        case mv2::audio::OtherAppHasPriority: return "DSERR_OTHERAPPHASPRIO";
        case mv2::audio::Uninitialized: return "DSERR_UNINITIALIZED";
        default: return "Unknown Error";
    }
}

void SoundLogDirectSoundError(int32_t code, const char* sourceFile, int line) {
    WriteDebugLog(SoundErrorName(code), sourceFile, line, true, code, true);
}

// The default argument is evaluated at the call, so the logged line is the caller's, not this one.
void SoundLogError(const char* text, std::source_location where) {
    WriteDebugLog(text, kSoundSource, static_cast<int>(where.line()), false, 0, true);
}
