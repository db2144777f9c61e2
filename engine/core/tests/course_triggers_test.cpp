/*
 * Drives TriggerManager with small course scripts and generated models and sounds in a temporary
 * course folder. The script owns the goals: it tells how many triggers there are and which one is
 * current, and it answers a rider's hit by activating the next trigger or finishing the goals. The
 * manager places props, loads sounds, passes hits on and adopts the script's new current trigger.
 * A test loads the script first, because the manager's constructor already asks it for the count,
 * and then creates objects or sounds. Script, manager and tests share the scripts.values record,
 * where pending changes and finished goals are left.
 */
#include "engine/core/course_triggers.h"
#include "engine/core/sound_slots.h"
#include "engine/core/tests/course_scripts_fixture.h"
#include "engine/core/working_folder.h"
#include "testing/wave_files.h"
#include "tools/coursegen/course_scripts.h"
#include "tools/coursegen/model_parts.h"

#include <cmath>

namespace mv2::core::testing {
namespace {

namespace fs = std::filesystem;
using mv2::scene::V3d;

// Three gates to ride through in order; the script keeps its own current gate and
// records every OnTrigger and every position it is told.
constexpr const char* kGates = R"(
local current = 0
local count = 3
calls = {}
positions = {}
function InitTriggers() return count end
function ResetTriggers() current = 0 return 0 end
function GetGoalTextDisplayTimeout() return 4.5 end
function GetCurrGoalText() return "Ride to gate " .. current end
function GetCurrentTrigger() return current end
function GetTriggerTargetFileName() return "Target.dff" end
function GetTriggerFileName(i) return "Props\\Gate" .. i .. ".dff" end
function GetTriggerSoundFileName(i) return "Gate" .. i .. ".wav" end
function GetStartSoundFileName() return "Start.wav" end
function SetTriggerPositionAndRadius(i, x, y, z, r)
    positions[#positions + 1] = string.format("%d:%g,%g,%g,%.3f", i, x, y, z, r)
end
function OnTrigger(i)
    calls[#calls + 1] = tostring(i)
    if i == current then
        current = current + 1
        if current == count then AllGoalsFinished("All gates passed")
        else SetActiveTrigger(current, "Ride to gate " .. current) end
    end
end
function Report(what) return table.concat(what == 1 and calls or positions, " ") end
)";

// Adds three gate props, a goal prop and optional sounds to the script fixture. Models are written
// for every test, while sound starts only in the tests that call startSound().
class TriggersTest : public ScriptsTest {
protected:
    TriggersTest() {
        // The working folder has to point into the temporary root before anything is looked up by
        // a relative path.
        setWorkingFolder(tempRoot.path());
        game->GameData->Volume = 80;
        for (int gate = 0; gate < 3; ++gate)
            writeProp("Props/Gate" + std::to_string(gate) + ".dff", gatePosition(gate));
        writeProp("Props/Target.dff", {0, 0, 0});
    }
    // Sound and the working folder are process-wide state, so they are put back here, or the next
    // test would inherit an open device and a folder from this one.
    ~TriggersTest() override {
        SoundShutdown();
        SoundSelectDevice(-1);
        setWorkingFolder({});
    }

    // Gates stand 100 apart along x: gate 0 at 100, gate 1 at 200, gate 2 at 300. With distinct
    // positions, a prop placed for the wrong gate is noticed.
    static V3d gatePosition(int gate) { return {100.0f * static_cast<float>(gate + 1), 2, -50}; }

    // A gate: a small box added first and a large one after it, on a root frame at `at`.
    void writeProp(const std::string& name, V3d at) const {
        // The order in which the two boxes are added matters to the radius test. The box of half
        // size 1 comes first and has a sphere of sqrt(3), about 1.73; the box of half size 4 would
        // give about 6.93.
        auto model = mv2::coursegen::boxModel("gate", {0, 1, 0}, {1, 1, 1});
        mv2::coursegen::addAtomic(*model, mv2::coursegen::boxGeometry("gate", {0, 4, 0}, {4, 4, 4}), *model->frame());
        model->frame()->translate(at, scene::CombineOp::Replace);
        fs::create_directories((courseFolder() / name).parent_path());
        // A failed ASSERT in a helper leaves only the helper, so the calling test goes on and
        // fails later on the missing model.
        ASSERT_TRUE(model->writeFile((courseFolder() / name).string()));
    }
    void startSound() {
        // These six engine sounds are written before SoundInit. They are short, a tenth of a
        // second at 22050 samples a second, since no test here listens to them.
        for (const char* name : {"3.WAV", "2.WAV", "1.WAV", "GO.WAV", "WAITING.WAV", "SHIFT.WAV"})
            tempRoot.writeFile(std::string("Sounds/") + name, mv2::testing::waveFile(1, 2205));
        SoundEnumerateDevices();
        SoundSelectDevice(0);
        SoundInit(0, 0);
        ASSERT_TRUE(SoundIsOn());
    }
    // A five-second mono sound, so that it is still playing when a test looks.
    void writeSound(const std::string& name) const {
        tempRoot.writeFile("Courses/BK2-001/" + name, mv2::testing::waveFile(1, 5 * 22050));
    }
    // Asks the Lua side what it has recorded: 1 returns the OnTrigger arguments in order, any
    // other number the positions it was told. The entries are joined by spaces.
    std::string report(int what) {
        CourseScriptMachine::Result result;
        std::string error;
        const CourseScriptMachine::Argument argument = what;
        EXPECT_TRUE(scripts.Machine(kTriggerScript)->call("Report", {&argument, 1}, result, error)) << error;
        return result.text;
    }
    // A count of 0 makes the manager ask the script's InitTriggers; another count is taken as
    // given, if it is within range.
    std::unique_ptr<TriggerManager> makeManager(int count = 0) {
        return std::make_unique<TriggerManager>(game->GameData.get(), nullptr, count, scripts, LoadBareModelProp);
    }
    // Ends in a slash because the manager's callers append file names to it directly.
    std::string folder() const { return courseFolder().string() + "/"; }
};

TEST_F(TriggersTest, TheScriptGivesTheCountTheCurrentTriggerTheMessageTimeAndTheGoal) {
    loadTriggers(kGates);
    const auto manager = makeManager();
    EXPECT_EQ(manager->triggerCount, 3);
    EXPECT_EQ(manager->triggers.size(), 3u);
    EXPECT_EQ(manager->currentTrigger, 0);
    EXPECT_EQ(manager->messageDuration, 4.5f);
    EXPECT_EQ(goalText(), "Ride to gate 0");
    EXPECT_EQ(makeManager(2)->triggerCount, 2) << "a count given is not asked for";

    // One value below the range and one above it. A refused count leaves a manager with no entries
    // and current trigger -1, not one cut down to the maximum.
    for (int refused : {-1, TriggerManager::kMaxTriggers + 1}) {
        SCOPED_TRACE(refused);
        const auto empty = makeManager(refused);
        EXPECT_EQ(empty->triggerCount, 0);
        EXPECT_TRUE(empty->triggers.empty());
        EXPECT_EQ(empty->currentTrigger, -1);
    }
    // The refused count in the message is one more than the maximum, which is therefore 256.
    EXPECT_NE(logText().find("257 triggers are refused"), std::string::npos) << logText();
}

TEST_F(TriggersTest, EachPropIsPlacedAndMeasuredAndTheScriptToldWhereItStands) {
    loadTriggers(kGates);
    // The model is taken away after the fixture wrote it, so the middle gate fails while its
    // neighbours load.
    fs::remove(courseFolder() / "Props/Gate1.dff");
    const auto manager = makeManager();
    // One missing model makes the result false but does not end the loop: gate 2, after the gap,
    // is still placed and measured.
    EXPECT_FALSE(manager->CreateTriggerObjects(folder())) << "gate 1 has no model";
    for (int gate : {0, 2}) {
        SCOPED_TRACE(gate);
        const TriggerEntry& entry = *manager->Entry(gate);
        ASSERT_NE(entry.prop->model(), nullptr);
        EXPECT_EQ((V3d{entry.x, entry.y, entry.z}), gatePosition(gate));
        EXPECT_NEAR(entry.radius, std::sqrt(3.0f), 1e-4) << "the last atomic's sphere counts, not the largest";
    }
    const TriggerEntry& missing = *manager->Entry(1);
    EXPECT_EQ(missing.prop->model(), nullptr);
    EXPECT_EQ(missing.x + missing.y + missing.z + missing.radius, 0.0f);
    // The script formats the radius with three decimals, so sqrt(3) reads 1.732. Gate 1 is absent
    // from the list, so the script never hears of a position at the origin.
    EXPECT_EQ(report(2), "0:100,2,-50,1.732 2:300,2,-50,1.732") << "a prop without a model is never sent";
    // An index outside 0..2 gives null at either end, so callers must check the result.
    EXPECT_EQ(manager->Entry(3), nullptr);
    EXPECT_EQ(manager->Entry(-1), nullptr);
}

TEST_F(TriggersTest, APropNamedOutsideTheCourseIsNotLoaded) {
    // The file really exists one level above the course folder, so the refusal comes from the path
    // check and not from a missing file. The script names it with a backslash, which has to be
    // recognised as well.
    writeProp("../Outside.dff", {0, 0, 0});
    loadTriggers(R"(function InitTriggers() return 1 end
                    function GetTriggerFileName(i) return "..\\Outside.dff" end)");
    const auto manager = makeManager();
    EXPECT_FALSE(manager->CreateTriggerObjects(folder()));
    EXPECT_EQ(manager->Entry(0)->prop->model(), nullptr);
    EXPECT_NE(logText().find("lies outside the course folder"), std::string::npos) << logText();
}

TEST_F(TriggersTest, OnlyTheCurrentPropShowsAndTheGoalPropStandsOnIt) {
    loadTriggers(kGates);
    const auto manager = makeManager();
    manager->CreateTriggerObjects(folder());
    manager->LoadTargetObject(folder() + "Props/", folder() + "Props/Textures/");
    ASSERT_NE(manager->targetProp->model(), nullptr);

    // Showing makes only the current trigger's prop visible, here gate 0. Hiding applies to all of
    // them.
    manager->ShowTriggers(true);
    for (int gate = 0; gate < 3; ++gate)
        EXPECT_EQ(TriggerPropVisible(manager->Entry(gate)->prop.get()), gate == 0) << gate;
    manager->ShowTriggers(false);
    for (int gate = 0; gate < 3; ++gate) EXPECT_FALSE(TriggerPropVisible(manager->Entry(gate)->prop.get())) << gate;

    // The goal prop's own file was written at the origin, so finding it at gate 2 shows that the
    // update moved it there.
    manager->currentTrigger = 2;
    manager->UpdateTargetProp(0.02f);
    EXPECT_EQ(manager->targetProp->model()->frame()->ltm().pos, gatePosition(2));
    manager->currentTrigger = 7;  // none such: the goal prop stays where it was
    manager->UpdateTargetProp(0.02f);
    EXPECT_EQ(manager->targetProp->model()->frame()->ltm().pos, gatePosition(2));
    manager->ShowTargetProp(false);
    EXPECT_FALSE(TriggerPropVisible(manager->targetProp.get()));
}

// Plays seven frames against the script and compares the manager, the shared values and the goal
// text after each. The steps depend on one another, because the script's current gate carries
// over.
TEST_F(TriggersTest, ARideThroughTheGatesCallsTheScriptAsTheRiderEntersAndLeavesThem) {
    loadTriggers(kGates);
    const auto manager = makeManager();
    manager->CreateTriggerObjects(folder());
    manager->Reset();

    // Each frame: what the course world found for the user's rider, the current trigger
    // it left behind while testing the triggers, and what the frame leaves current.
    const struct Step {
        const char* what;
        // A hit of 0 is nothing, 1 a trigger and 2 a pedestrian. The zone is the trigger's index,
        // or -1 when no trigger was hit.
        int hit, zone, leftCurrent;
        int current;
        bool pending;
        const char* goal;
    } steps[] = {
        {"no hit: the script's current trigger comes back", 0, -1, 2, 0, false, "Ride to gate 0"},
        {"gate 1 before gate 0 does not count", 1, 1, 1, 0, false, "Ride to gate 0"},
        {"gate 0 entered", 1, 0, 0, 1, true, "Ride to gate 1"},
        {"still on gate 0's line: once only", 1, 0, 0, 1, false, "Ride to gate 1"},
        {"a pedestrian takes no trigger path", 2, -1, 2, 2, false, "Ride to gate 1"},
        {"gate 1 entered", 1, 1, 1, 2, true, "Ride to gate 2"},
        {"gate 2 entered: the goals are done", 1, 2, 2, 3, false, "All gates passed"},
    };
    for (const Step& f : steps) {
        SCOPED_TRACE(f.what);
        // The order of a frame: a pending change is applied first, then the search for hits may
        // leave its own index in currentTrigger, and at last the hit is handed over, which
        // restores the script's answer except after a pedestrian hit.
        manager->ApplyPendingTrigger();
        manager->currentTrigger = f.leftCurrent;
        manager->TakeRiderHit(f.hit, f.zone);
        EXPECT_EQ(manager->currentTrigger, f.current);
        EXPECT_EQ(scripts.values.pendingTrigger, f.pending);
        EXPECT_EQ(goalText(), f.goal);
        if (f.pending) {
            // Any time other than zero will do; it is there so that its clearing can be seen.
            // Applying also uses up the pending mark, which is why the next frame on the same gate
            // expects none.
            manager->messageStart = 12.5f;
            EXPECT_TRUE(manager->ApplyPendingTrigger());
            EXPECT_EQ(manager->currentTrigger, scripts.values.pendingTriggerIndex);
            EXPECT_EQ(manager->messageStart, 0.0f) << "the goal message is timed afresh";
        }
    }
    // The last gate ends in AllGoalsFinished and not in SetActiveTrigger, so nothing is pending
    // although the script's counter has moved on to 3.
    EXPECT_TRUE(scripts.values.allGoalsFinished);
    // Seven frames make six calls. The frame without a hit reports -1, gate 0 is reported twice
    // while the rider stays on it, and the pedestrian frame is not reported.
    EXPECT_EQ(report(1), "-1 1 0 0 1 2");

    // Without a current trigger a frame without a hit asks the script nothing.
    manager->currentTrigger = -1;
    // The record of calls must stay the same as before, unlike the first step, where a current
    // trigger existed and the script was told -1.
    manager->TakeRiderHit(0, -1);
    EXPECT_EQ(report(1), "-1 1 0 0 1 2");
    EXPECT_FALSE(manager->ApplyPendingTrigger());
}

TEST_F(TriggersTest, SoundsComeThroughTheirSlotsAndPlayOnceARace) {
    startSound();
    writeSound("Start.wav");
    for (int gate = 0; gate < 3; ++gate) writeSound("Gate" + std::to_string(gate) + ".wav");
    loadTriggers(kGates);
    const auto manager = makeManager();
    // Loading goes through the engine's sound slots, slot 6 for the start sound and 12, 13 and 14
    // for the gates. The manager then takes the sounds over, which leaves those slots empty.
    EXPECT_TRUE(manager->LoadSounds(folder()));
    ASSERT_NE(manager->startSound, nullptr);
    // The fixture sets the volume to 80, and the sound must have received it converted from a
    // level.
    EXPECT_EQ(manager->startSound->volume(), SoundVolumeFromLevel(80));
    for (int slot : {6, 12, 13, 14}) EXPECT_EQ(SoundInSlot(slot), nullptr) << "taken out of slot " << slot;
    for (int gate = 0; gate < 3; ++gate) ASSERT_NE(manager->Entry(gate)->sound, nullptr) << gate;

    manager->PlayStartSound();
    EXPECT_TRUE(manager->startSound->isPlaying());
    // The sounds last five seconds, so it has to be stopped by hand; otherwise the next check
    // could not tell a second start from the first one still playing.
    manager->startSound->stop();
    manager->PlayStartSound();
    EXPECT_FALSE(manager->startSound->isPlaying()) << "once a race";
    // Asking for -1 plays the start sound even though PlayStartSound has already used its one
    // turn.
    manager->PlayTriggerSound(-1);
    EXPECT_TRUE(manager->startSound->isPlaying()) << "-1 is the start sound";
    // Valid indices end at 2, so 3 must be ignored and not read past the entries.
    manager->PlayTriggerSound(3);  // no such trigger: nothing

    // Finish plays the sound of the last trigger, index 2 of three.
    manager->Finish();
    mv2::audio::Sound& last = *manager->triggers[2].sound;
    EXPECT_TRUE(last.isPlaying());
    last.stop();
    manager->Finish();
    EXPECT_FALSE(last.isPlaying()) << "the finish plays once";

    // A restart makes both due again.
    manager->startSound->stop();
    // Reset clears both marks, so the start sound and the finish can each be heard again in the
    // next race.
    manager->Reset();
    manager->PlayStartSound();
    manager->Finish();
    EXPECT_TRUE(manager->startSound->isPlaying() && last.isPlaying());
}

TEST_F(TriggersTest, WithoutTriggersOnlyTheStartSoundLoads) {
    startSound();
    writeSound("Start.wav");
    // The script names a sound for any trigger, so only the count of 0 keeps trigger sounds from
    // being loaded.
    loadTriggers(R"(function InitTriggers() return 0 end
                    function GetStartSoundFileName() return "Start.wav" end
                    function GetTriggerSoundFileName(i) return "Start.wav" end)");
    const auto manager = makeManager();
    EXPECT_TRUE(manager->triggers.empty());
    // The result speaks for trigger sounds alone: it is false although the start sound did load.
    EXPECT_FALSE(manager->LoadSounds(folder()));
    EXPECT_NE(manager->startSound, nullptr);
    manager->Finish();
    EXPECT_FALSE(manager->startSound->isPlaying()) << "no last trigger, and the start sound is not one";
}

TEST_F(TriggersTest, ATriggerBeyondTheCourseSoundSlotsHasNoSound) {
    startSound();
    writeSound("Gate.wav");
    // Triggers use the slots from 12 upwards, so trigger 6 gets slot 18 and trigger 7 would need
    // 19. The eighth trigger stays silent while the others keep their sounds.
    loadTriggers(R"(function InitTriggers() return 8 end
                    function GetTriggerSoundFileName(i) return "Gate.wav" end)");
    const auto manager = makeManager();
    manager->LoadSounds(folder());
    EXPECT_NE(manager->Entry(6)->sound, nullptr) << "slot 18, the last course slot";
    EXPECT_EQ(manager->Entry(7)->sound, nullptr) << "slot 19 is the reverse sound's";
}

// Runs the scripts that the course generator writes, with 2 gates, 3 obstacles and a timeout of
// 1.5, to show that generator and engine agree on the function names and arguments.
TEST_F(TriggersTest, TheSampleCourseScriptsDriveAWholeRide) {
    ASSERT_TRUE(mv2::coursegen::writeCourseScripts(courseFolder(), 2, 3, 1.5f));
    ASSERT_TRUE(scripts.LoadScriptFile(folder() + "Triggers.gm", kTriggerScript)) << logText();
    ASSERT_TRUE(scripts.LoadScriptFile(folder() + "Peds.gm", kPedestrianScript)) << logText();
    const auto manager = makeManager();
    manager->Reset();
    EXPECT_EQ(goalText(), "Ride through gate 1 of 2");
    // No props are created, because the goals depend only on the reported hits. Each round first
    // adopts the trigger the previous hit made pending, then enters it.
    for (int gate = 0; gate < 2; ++gate) {
        manager->ApplyPendingTrigger();
        manager->TakeRiderHit(1, gate);
    }
    EXPECT_TRUE(scripts.values.allGoalsFinished);
    EXPECT_EQ(goalText(), "All 2 gates passed");

    // The free function asks the engine's global scripts, which have nothing loaded, while the
    // member calls below use the fixture's own set.
    EXPECT_EQ(ScriptInitPedCollisionObjects(), 0) << "the engine's own scripts are not these";
    EXPECT_EQ(scripts.InitPedCollisionObjects(), 3);
    EXPECT_EQ(scripts.GetPedCollisionObjectSoundFileName(2), "Obstacle2.wav");
    EXPECT_EQ(scripts.GetPedCollisionActionTimeout(), 1.5f);
    // Pedestrian numbers may exceed the number of objects, and the script wraps them round: 7
    // modulo 3 is object 1.
    scripts.OnPedCollision(4, 7, 0);
    EXPECT_TRUE(scripts.values.obstacleHold);
    EXPECT_EQ(scripts.values.obstacleIndex, 1) << "pedestrian 7 of 3 objects";
    // An empty log shows that neither script raised an error or met a refused call on the way.
    EXPECT_EQ(logText(), "");
}

}  // namespace
}  // namespace mv2::core::testing
