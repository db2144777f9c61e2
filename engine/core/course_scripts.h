#pragma once

#include "engine/core/course_scripts_machine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

// A course's two scripts (Lua): "Triggers.gm" with the goals a rider rides to, and
// "Peds.gm" with the pedestrian collision objects and what a hit does. Each kind
// runs in a sandboxed machine of its own (course_scripts_machine.h); the engine
// calls the script functions below as the ride goes on, and the scripts answer
// through three natives that set the engine-wide values. A script function that
// is missing, fails or gives a value of another kind gives its default.

inline constexpr int kTriggerScript = 0;
inline constexpr int kPedestrianScript = 1;
// Texts from the scripts (goal texts, file names) keep at most 100 characters.
inline constexpr std::size_t kScriptTextSize = 101;

// What the scripts' natives write and the engine reads: the goal text the heads-up
// display shows, the goals-finished flag of the frame rendering, the trigger the
// frame tick is to make current, and the obstacle hold of the ride flow.
struct CourseScriptValues {
    std::array<char, kScriptTextSize> goalText{};
    bool allGoalsFinished = false;
    bool pendingTrigger = false;
    int32_t pendingTriggerIndex = 0;
    bool obstacleHold = false;
    int32_t obstacleIndex = 0;

    void SetGoalText(std::string_view text);
};

class CourseScripts {
public:
    CourseScripts();
    // Machines held to other limits than the engine's (a fuzzer's short budget).
    explicit CourseScripts(mv2::core::CourseScriptMachine::Limits limits);
    ~CourseScripts();
    CourseScripts(const CourseScripts&) = delete;
    CourseScripts& operator=(const CourseScripts&) = delete;

    // The engine's scripts, made on first use.
    static CourseScripts& Instance();

    // Clears the goals-finished flag and the pending trigger, then compiles and runs
    // the script of the kind in a new machine: the compiled form is written beside
    // it (the path with its last two characters replaced by "gml"), read back,
    // checked against what was compiled and run; the natives of the kind are then
    // registered. False, with no machine of that kind, when the file does not open,
    // does not compile (each line of the message goes to the debug log), or its
    // compiled form or its run fails.
    bool LoadScriptFile(const std::string& path, int kind);
    // Deletes the machine of kind 0 or 1; other kinds do nothing.
    void DeleteTriggerScripts(int kind);
    bool Loaded(int kind) const;
    mv2::core::CourseScriptMachine* Machine(int kind) const;

    // Triggers.gm.
    int InitTriggers();
    int ResetTriggers();
    float GetGoalTextDisplayTimeout();
    // The goal text goes into values.goalText; another result leaves it as it was.
    void GetCurrGoalText();
    int GetCurrentTrigger();
    std::string GetTriggerTargetFileName();
    std::string GetTriggerFileName(int index);
    std::string GetTriggerSoundFileName(int index);
    std::string GetStartSoundFileName();
    void SetTriggerPositionAndRadius(int index, float x, float y, float z, float radius);
    void OnTrigger(int index);

    // Peds.gm.
    int InitPedCollisionObjects();
    std::string GetPedCollisionObjectFileName(int index);
    std::string GetPedCollisionObjectSoundFileName(int index);
    float GetPedCollisionActionTimeout();
    void OnPedCollision(int bike, int pedestrian, int unused);

    CourseScriptValues values;

private:
    using Argument = mv2::core::CourseScriptMachine::Argument;
    std::optional<mv2::core::CourseScriptMachine::Result> callScript(int kind, const char* name,
                                                                     std::initializer_list<Argument> arguments);
    int callInt(int kind, const char* name, std::initializer_list<Argument> arguments = {});
    float callFloat(int kind, const char* name, std::initializer_list<Argument> arguments = {});
    std::optional<std::string> callText(int kind, const char* name, std::initializer_list<Argument> arguments = {});
    bool registerNatives(int kind);

    mv2::core::CourseScriptMachine::Limits limits_;
    std::array<std::unique_ptr<mv2::core::CourseScriptMachine>, 2> machines_;
    // Functions whose failure the debug log has had since the script loaded: a
    // function that fails every frame is reported once.
    std::array<std::set<std::string>, 2> reported_;
};

// A file a script names below a course folder ("Props\Arch.dff"), found without
// regard to case; the plain joined path when nothing matches, so that its reader
// reports it missing. Nullopt for an empty name and for one that would leave the
// folder (".." components, a drive letter): what a course names stays inside it.
std::optional<std::filesystem::path> ScriptFilePath(const std::filesystem::path& folder, std::string_view name);

// The engine's scripts as the start, the course world and the ride flow call them.
bool LoadScriptFile(const char* path, int kind);
void DeleteTriggerScripts(int kind);
int ScriptInitPedCollisionObjects();
std::string ScriptGetPedCollisionObjectFileName(int index);
std::string ScriptGetPedCollisionObjectSoundFileName(int index);
float ScriptGetPedCollisionActionTimeout();
void ScriptOnPedCollision(int bike, int pedestrian, int unused);
