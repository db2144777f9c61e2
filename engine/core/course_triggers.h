#pragma once

#include "engine/core/course_scripts.h"
#include "platform/audio/sound.h"
#include "platform/scene/clump.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EngineImplementation;
struct _GameStruct;

// A prop of the trigger manager: a course model it shows, hides, moves and
// animates. The course world's scene objects stand behind it when the course
// world hands the manager its loader; the bare model (LoadBareModelProp) serves
// otherwise.
class TriggerProp {
public:
    virtual ~TriggerProp();
    // The prop's model, null when it did not load.
    virtual mv2::scene::Clump* model() const = 0;
    // Play the prop's animation once and hold its last pose (else loop it).
    virtual void SetPlayOnce(bool once) = 0;
    // Advances the prop's animation by the frame interval in seconds.
    virtual void Update(float frameInterval) = 0;
};

// Makes a prop from a model file and the folder of its textures (empty: none). It
// returns a prop even when the model does not load, as the manager keeps an entry
// for every trigger.
using TriggerPropLoader = std::function<std::unique_ptr<TriggerProp>(const std::filesystem::path& model,
                                                                     const std::filesystem::path& textures)>;

// The model as the scene layer reads it, with its textures left to its materials'
// names and no animation: enough to show, hide, place and measure a trigger.
std::unique_ptr<TriggerProp> LoadBareModelProp(const std::filesystem::path& model,
                                               const std::filesystem::path& textures);

// A prop's model is drawn while its atomics carry the render flag.
void SetTriggerPropVisible(TriggerProp* prop, bool visible);
bool TriggerPropVisible(const TriggerProp* prop);

// One trigger zone: the trigger's prop, the prop's world position and the radius
// of its geometry's bounding sphere (feet; all 0 when the prop has no model), and
// the sound it plays.
struct TriggerEntry {
    std::unique_ptr<TriggerProp> prop;
    float x = 0, y = 0, z = 0;
    float radius = 0;
    std::unique_ptr<mv2::audio::Sound> sound;
};

// The goals of a course's trigger script: one entry per trigger, the current one,
// the goal prop that marks it, the goal message's time and the sounds. The script
// (Triggers.gm) decides which trigger is current and what the goals say; the
// course world tests the riders against the entries; the frame tick and the frame
// rendering drive the rest through the operations below. Made at a ride's start
// when the trigger script loaded, deleted at its teardown.
class TriggerManager {
public:
    // With a count of 0 the script's InitTriggers gives it. A count below 0 or
    // above kMaxTriggers is refused with a log line and the manager stays empty.
    TriggerManager(_GameStruct* gameData, EngineImplementation* device, int count);
    TriggerManager(_GameStruct* gameData, EngineImplementation* device, int count, CourseScripts& scripts,
                   TriggerPropLoader loader);
    virtual ~TriggerManager();
    TriggerManager(const TriggerManager&) = delete;
    TriggerManager& operator=(const TriggerManager&) = delete;

    static constexpr int kMaxTriggers = 256;

    // Course loading. The goal prop from the prop folder, played once.
    void LoadTargetObject(const std::string& propFolder, const std::string& textureFolder);
    // Each trigger's prop from the script's folder, looping; the script is told the
    // position and radius of each prop that has a model. False when one has none.
    bool CreateTriggerObjects(const std::string& folder);
    // The start sound (through slot 6) and each trigger's sound (through slot 12 +
    // its index), at the game record's volume. True when there are triggers.
    bool LoadSounds(const std::string& folder);

    // Race start and restart: the first trigger and the goal text from the script,
    // the goal message to be timed afresh, the start and finish sounds due again.
    void Reset();
    // Once a race.
    void PlayStartSound();
    // A trigger's sound, or the start sound for -1, unless it is playing already.
    void PlayTriggerSound(int index);
    // Once a race: the last trigger's sound.
    void Finish();
    // Shows only the current trigger's prop (asking the script which is current),
    // or hides every prop.
    void ShowTriggers(bool show);
    void ShowTargetProp(bool show);
    // Puts the goal prop on the current trigger and animates it.
    void UpdateTargetProp(float frameInterval);

    // The frame tick. A trigger the script set active becomes current: the one
    // before is left (its prop hidden) and the goal message is timed afresh. False
    // when none was pending.
    bool ApplyPendingTrigger();
    // What the course world found for the user's rider (hit 1 with the trigger's
    // index, 0 for nothing): on a hit, and on no hit while a trigger is current, the
    // script's OnTrigger gets the index and the script's current trigger is taken.
    void TakeRiderHit(int hit, int trigger);

    // The entry of a trigger index, null outside 0..triggerCount-1.
    const TriggerEntry* Entry(int index) const;

    int triggerCount = 0;
    std::vector<TriggerEntry> triggers;
    _GameStruct* gameData = nullptr;
    EngineImplementation* device = nullptr;
    float messageStart = 0;     // race clock at the goal message's start; 0: the display takes the time
    float messageDuration = 0;  // seconds a goal message stays
    std::unique_ptr<TriggerProp> targetProp;
    std::unique_ptr<mv2::audio::Sound> startSound;
    bool startSoundPlayed = false;
    bool finished = false;
    int currentTrigger = -1;  // -1: none

private:
    std::unique_ptr<TriggerProp> loadProp(const std::filesystem::path& folder, const std::string& name,
                                          const std::filesystem::path& textures);
    // The sound file through a slot of the table (-1: the start sound's slot 6, else
    // course sound n); null when it did not load.
    std::unique_ptr<mv2::audio::Sound> loadSound(const std::filesystem::path& folder, const std::string& name,
                                                 int courseSound);
    int volume() const;

    CourseScripts& scripts_;
    TriggerPropLoader loader_;
};
