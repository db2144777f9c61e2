/*
 * Runs the goals of a course's trigger script: it loads a prop and a sound for each trigger,
 * measures the props, and keeps track of which trigger is current. The constructor fixes the
 * number of entries, and the loading calls then fill them. CreateTriggerObjects reports positions
 * to the script and stores them for UpdateTargetProp, which moves the goal prop to the current
 * entry. During a ride the script decides the current trigger, and the manager copies that index
 * into currentTrigger after a hit, a pending change or a reset.
 */
#include "engine/core/course_triggers.h"

#include "engine/core/debug_log.h"
#include "engine/core/game_struct.h"
#include "engine/core/sound_slots.h"

namespace fs = std::filesystem;
using mv2::scene::Clump;
using mv2::scene::V3d;

namespace {

constexpr const char* kLogSource = "TriggerManager";
constexpr int kStartSoundSlot = 6;
constexpr int kFullVolume = 100;

void logTriggers(const std::string& text, int line) { WriteDebugLog(text.c_str(), kLogSource, line, false, 0, true); }

// A prop that can be shown and measured but has no animation, so both animation calls do nothing.
// Its model may be null.
class BareModelProp : public TriggerProp {
public:
    explicit BareModelProp(std::unique_ptr<Clump> model) : model_(std::move(model)) {}
    Clump* model() const override { return model_.get(); }
    void SetPlayOnce(bool) override {}
    void Update(float) override {}

private:
    std::unique_ptr<Clump> model_;
};

// Where a prop stands in the world: its model's root frame.
V3d propPosition(const TriggerProp& prop) {
    const Clump* model = prop.model();
    return model && model->frame() ? model->frame()->ltm().pos : V3d{};
}

}  // namespace

TriggerProp::~TriggerProp() = default;

std::unique_ptr<TriggerProp> LoadBareModelProp(const fs::path& model, const fs::path&) {
    // An empty path skips the file and still yields a prop, one without a model, so the caller
    // gets an object and not a null pointer.
    return std::make_unique<BareModelProp>(model.empty() ? nullptr : Clump::readFile(model.string()));
}

void SetTriggerPropVisible(TriggerProp* prop, bool visible) {
    Clump* model = prop ? prop->model() : nullptr;
    if (!model) return;
    for (const auto& atomic : model->atomics()) {
        if (visible)
            atomic->flags |= mv2::scene::atomic_flag::Render;
        else
            atomic->flags &= ~mv2::scene::atomic_flag::Render;
    }
}

// One atomic with the render flag is enough to count as visible; a prop without a model is not
// visible.
bool TriggerPropVisible(const TriggerProp* prop) {
    const Clump* model = prop ? prop->model() : nullptr;
    if (!model) return false;
    for (const auto& atomic : model->atomics())
        if (atomic->flags & mv2::scene::atomic_flag::Render) return true;
    return false;
}

TriggerManager::TriggerManager(_GameStruct* game, EngineImplementation* engine, int count)
    : TriggerManager(game, engine, count, CourseScripts::Instance(), LoadBareModelProp) {}

TriggerManager::TriggerManager(_GameStruct* game, EngineImplementation* engine, int count, CourseScripts& scripts,
                               TriggerPropLoader loader)
    : gameData(game), device(engine), scripts_(scripts), loader_(std::move(loader)) {
    // Calling an empty std::function throws, so a missing loader is replaced before loadProp can
    // use it.
    if (!loader_) loader_ = LoadBareModelProp;
    // InitTriggers runs only for a count of 0; a count given by the caller is taken as it is.
    const int wanted = count != 0 ? count : scripts_.InitTriggers();
    // A refusal leaves triggerCount at 0 and the list empty, so the loops over triggers do
    // nothing. 256 is accepted, 257 is not.
    if (wanted < 0 || wanted > kMaxTriggers) {
        logTriggers("TriggerManager() " + std::to_string(wanted) + " triggers are refused (at most " +
                        std::to_string(kMaxTriggers) + "); the course runs without them",
                    __LINE__);
        return;
    }
    triggerCount = wanted;
    if (triggerCount == 0) return;
    // The loops index this list by triggerCount without a bounds check, so the two sizes must stay
    // equal.
    triggers.resize(static_cast<std::size_t>(triggerCount));
    currentTrigger = scripts_.GetCurrentTrigger();
    messageDuration = scripts_.GetGoalTextDisplayTimeout();
    scripts_.GetCurrGoalText();
}

TriggerManager::~TriggerManager() {
    targetProp.reset();
    for (TriggerEntry& entry : triggers) {
        entry.prop.reset();
        entry.sound.reset();
    }
    triggers.clear();
    startSound.reset();
}

int TriggerManager::volume() const { return gameData ? gameData->Volume : kFullVolume; }

// Answers null for -1, so callers can pass currentTrigger without checking it first.
const TriggerEntry* TriggerManager::Entry(int index) const {
    return index >= 0 && index < static_cast<int>(triggers.size()) ? &triggers[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

std::unique_ptr<TriggerProp> TriggerManager::loadProp(const fs::path& folder, const std::string& name,
                                                      const fs::path& textures) {
    const auto file = ScriptFilePath(folder, name);
    // An empty name just means that the script gave no prop, so only a refused name is logged.
    if (!file && !name.empty())
        logTriggers("TriggerManager: the prop \"" + name + "\" lies outside the course folder and is not loaded",
                    __LINE__);
    std::unique_ptr<TriggerProp> prop = loader_(file.value_or(fs::path()), textures);
    // A loader that returns null is covered by an empty bare prop, because both callers use the
    // result without a check.
    return prop ? std::move(prop) : LoadBareModelProp({}, {});
}

void TriggerManager::LoadTargetObject(const std::string& propFolder, const std::string& textureFolder) {
    targetProp = loadProp(propFolder, scripts_.GetTriggerTargetFileName(), textureFolder);
    targetProp->SetPlayOnce(true);
}

bool TriggerManager::CreateTriggerObjects(const std::string& folder) {
    bool everyModel = true;
    for (int i = 0; i < triggerCount; ++i) {
        TriggerEntry& entry = triggers[static_cast<std::size_t>(i)];
        entry.prop = loadProp(folder, scripts_.GetTriggerFileName(i), fs::path());
        entry.prop->SetPlayOnce(false);
        const Clump* model = entry.prop->model();
        // A trigger without a model keeps its prop but is not reported to the script. The loop
        // goes on, so one failure does not cost the later triggers theirs.
        if (!model) {
            everyModel = false;
            continue;
        }
        float radius = 0;
        for (const auto& atomic : model->atomics()) radius = atomic->boundingSphere().radius;  // the last counts
        const V3d position = propPosition(*entry.prop);
        entry.x = position.x;
        entry.y = position.y;
        entry.z = position.z;
        entry.radius = radius;
        scripts_.SetTriggerPositionAndRadius(i, entry.x, entry.y, entry.z, entry.radius);
    }
    return everyModel;
}

// The slot is only a stopover: the file is loaded into it and the sound is then taken out, to be
// owned by the manager. A negative courseSound selects the start sound's slot.
std::unique_ptr<mv2::audio::Sound> TriggerManager::loadSound(const fs::path& folder, const std::string& name,
                                                             int courseSound) {
    const auto file = ScriptFilePath(folder, name);
    if (!file) {
        if (!name.empty())
            logTriggers("TriggerManager: the sound \"" + name + "\" lies outside the course folder and is not loaded",
                        __LINE__);
        return nullptr;
    }
    // A sound that does not load leaves the slot as it was; only a loaded one is taken.
    if (courseSound < 0) {
        if (!SoundLoadSlot(file->c_str(), kStartSoundSlot, volume())) return nullptr;
        return SoundTakeSlot(kStartSoundSlot);
    }
    if (!SoundLoadCourseSlot(file->c_str(), courseSound, volume())) return nullptr;
    return SoundTakeSlot(CourseSoundSlot(courseSound));
}

bool TriggerManager::LoadSounds(const std::string& folder) {
    startSound = loadSound(folder, scripts_.GetStartSoundFileName(), -1);
    for (int i = 0; i < triggerCount; ++i)
        triggers[static_cast<std::size_t>(i)].sound = loadSound(folder, scripts_.GetTriggerSoundFileName(i), i);
    // Tells whether there are triggers, not whether their sounds loaded; a missing sound is a null
    // pointer in its entry.
    return triggerCount > 0;
}

void TriggerManager::Reset() {
    currentTrigger = scripts_.ResetTriggers();
    messageStart = 0;
    scripts_.GetCurrGoalText();
    startSoundPlayed = false;
    finished = false;
}

void TriggerManager::PlayStartSound() {
    if (startSoundPlayed) return;
    // Set before the sound is looked at, so a missing start sound uses up the race's one turn as
    // well.
    startSoundPlayed = true;
    if (startSound) startSound->play(false);
}

void TriggerManager::PlayTriggerSound(int index) {
    mv2::audio::Sound* sound = nullptr;
    if (index == -1)
        sound = startSound.get();
    else if (const TriggerEntry* entry = Entry(index))
        sound = entry->sound.get();
    // A sound still playing is left to run on, so repeated calls do not restart it.
    if (sound && !sound->isPlaying()) sound->play(false);
}

void TriggerManager::Finish() {
    if (finished) return;
    finished = true;
    // Without triggers there is no last one; -1 would be the start sound.
    if (triggerCount > 0) PlayTriggerSound(triggerCount - 1);
}

void TriggerManager::ShowTriggers(bool show) {
    // The script may have moved on since the last call. If it answers -1, no index matches and
    // every prop is hidden.
    if (show) currentTrigger = scripts_.GetCurrentTrigger();
    for (int i = 0; i < triggerCount; ++i) {
        TriggerProp* prop = triggers[static_cast<std::size_t>(i)].prop.get();
        if (show)
            SetTriggerPropVisible(prop, i == currentTrigger);
        else if (TriggerPropVisible(prop))
            SetTriggerPropVisible(prop, false);
    }
}

void TriggerManager::ShowTargetProp(bool show) { SetTriggerPropVisible(targetProp.get(), show); }

void TriggerManager::UpdateTargetProp(float frameInterval) {
    if (!targetProp) return;
    Clump* model = targetProp->model();
    // Null while no trigger is current; the goal prop then stays where it is but is still animated
    // below.
    const TriggerEntry* entry = Entry(currentTrigger);
    if (model && model->frame() && entry) {
        mv2::scene::Frame& frame = *model->frame();
        const V3d target{entry->x, entry->y, entry->z};
        const V3d position = frame.matrix().pos;
        if (position.x != target.x || position.y != target.y || position.z != target.z) {
            // Moving back by the old position and then out to the target replaces the position and
            // leaves the rotation alone. A prop at x 4 bound for x 10 goes through 0.
            frame.translate(-position, mv2::scene::CombineOp::Post);
            frame.translate(target, mv2::scene::CombineOp::Post);
            frame.updateObjects();
        }
    }
    targetProp->Update(frameInterval);
}

bool TriggerManager::ApplyPendingTrigger() {
    CourseScriptValues& values = scripts_.values;
    if (!values.pendingTrigger) return false;
    // Cleared at once so that one request is applied only once.
    values.pendingTrigger = false;
    // Must come before currentTrigger is overwritten, or the new trigger's prop would be hidden
    // and the old one left showing. The new prop is not shown here; ShowTriggers does that.
    if (const TriggerEntry* entry = Entry(currentTrigger)) SetTriggerPropVisible(entry->prop.get(), false);
    currentTrigger = values.pendingTriggerIndex;
    messageStart = 0;
    return true;
}

void TriggerManager::TakeRiderHit(int hit, int trigger) {
    // A hit of 0 passes while trigger 2 is current, so the script also hears that the rider is in
    // no zone. With -1 current it is ignored, as is any hit value other than 0 or 1.
    if (hit != 1 && !(hit == 0 && currentTrigger != -1)) return;
    scripts_.OnTrigger(trigger);
    currentTrigger = scripts_.GetCurrentTrigger();
}
