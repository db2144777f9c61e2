/*
 * Loads a course's trigger and pedestrian scripts, each into a machine of its own, and offers
 * their functions to the engine as typed calls. LoadScriptFile finds, compiles and runs a script
 * and then registers the engine's natives for its kind; a machine is kept only when every step
 * succeeds. Results come back through callInt, callFloat and callText, which fall back to a
 * default when the script or its answer is missing, while the natives report through the shared
 * `values`. The free functions at the end forward to the one shared instance.
 */
#include "engine/core/course_scripts.h"

#include "engine/core/debug_log.h"
#include "engine/core/debug_output.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace fs = std::filesystem;
using mv2::core::CourseScriptMachine;

namespace {

constexpr const char* kLogSource = "MovantrisForm";
// A course script is a page or two of text; anything far larger is not one, and
// reading it whole would only cost memory.
constexpr std::uintmax_t kMaxScriptBytes = 4u << 20;

// A kind also serves as an index into machines_ and reported_, so it has to pass this check before
// it is cast to size_t.
bool validKind(int kind) { return kind == kTriggerScript || kind == kPedestrianScript; }

void logScript(const std::string& text, int line) { WriteDebugLog(text.c_str(), kLogSource, line, false, 0, true); }

// The script file as the course names it, or the same name in other letter case
// beside it (course files come from systems that ignore case).
fs::path findScriptFile(const std::string& path) {
    std::string native = path;
    // Course files write backslashes, which are ordinary name characters here: "a\Triggers.gm"
    // must become "a/Triggers.gm" before it can be split into folder and name.
    std::replace(native.begin(), native.end(), '\\', '/');
    const fs::path plain(native);
    std::error_code ec;
    if (fs::exists(plain, ec)) return plain;
    if (auto found = mv2::paths::resolve(plain.parent_path(), plain.filename().string())) return *found;
    // Nothing was found, but the path is still returned: the caller needs its file name for the
    // machine, and the read that follows reports the failure.
    return plain;
}

// Reads the script and also the compiled form, so the size limit of 4194304 bytes holds for both.
// `why` is filled only when nothing is returned.
std::optional<std::string> readScriptFile(const fs::path& path, std::string& why) {
    std::error_code ec;
    // The size is asked before the file is opened, so an oversized file is refused without being
    // loaded.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    if (size > kMaxScriptBytes) {
        why = "it has " + std::to_string(size) + " bytes, more than a script can have";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever stands at `path` (a link planted there is not followed, so it
// never redirects the write to another file).
bool writeCompiledFile(const fs::path& path, const std::string& bytes, std::string& why) {
    ::unlink(path.c_str());
    // With O_EXCL the open fails if something has appeared at the path again since the unlink,
    // instead of writing into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write() may take only part of the data, so the loop goes on from where it stopped until
    // nothing is left.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        // Interrupted by a signal before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too, as the loop would otherwise repeat without
        // progress.
        if (n <= 0) {
            // The reason is taken before the close, which may change errno.
            why = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close, so the file counts as written only
    // after this succeeds.
    if (::close(fd) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// The compiled form's name: the script's with its last two characters replaced by
// "gml" (Triggers.gm -> Triggers.gml).
fs::path compiledPath(const fs::path& script) {
    std::string name = script.string();
    // The dot stays in place, since only "gm" is dropped. A name shorter than two characters
    // becomes plain "gml".
    name.resize(name.size() >= 2 ? name.size() - 2 : 0);
    return name + "gml";
}

void logLines(const std::string& text, int line) {
    std::size_t start = 0;
    // The bound includes text.size() so that the last part needs no closing newline; empty parts
    // are skipped, so "a\n\nb\n" logs two lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            mv2::core::OutputDebugText(part + "\n");
            logScript(part, line);
        }
        start = end + 1;
    }
}

// Natives: too few arguments raise "expecting N param(s)"; an argument of the
// wrong type fails the script without a message. Nothing is stored in either case.
// They run between the script's frames, so no object with a destructor may live
// across a raise.
CourseScriptValues& valuesOf(lua_State* state) {
    // The cast is valid only because registerNatives passes a CourseScriptValues pointer as the
    // context of each native.
    return *static_cast<CourseScriptValues*>(CourseScriptMachine::contextOf(state));
}

void requireArguments(lua_State* state, int count) {
    // Additional arguments are accepted and ignored.
    if (CourseScriptMachine::argumentCount(state) >= count) return;
    // A plain array, because the raise leaves this function without running destructors.
    // "expecting 3 param(s)" takes 20 of the 32 characters.
    char message[32];
    std::snprintf(message, sizeof message, "expecting %d param(s)", count);
    CourseScriptMachine::raiseError(state, message);
}

int nativeAllGoalsFinished(lua_State* state) {
    requireArguments(state, 1);
    const auto text = CourseScriptMachine::textArgument(state, 1);
    // failSilently must not come back, as the text is dereferenced right below.
    if (!text) CourseScriptMachine::failSilently(state);
    CourseScriptValues& values = valuesOf(state);
    values.SetGoalText(*text);
    values.allGoalsFinished = true;
    return 0;
}

int nativeSetActiveTrigger(lua_State* state) {
    requireArguments(state, 2);
    const auto index = CourseScriptMachine::integerArgument(state, 1);
    const auto text = CourseScriptMachine::textArgument(state, 2);
    // Both arguments are checked before anything is stored, so a wrong second one does not leave a
    // half-set trigger.
    if (!index || !text) CourseScriptMachine::failSilently(state);
    CourseScriptValues& values = valuesOf(state);
    values.SetGoalText(*text);
    values.pendingTriggerIndex = *index;
    // The flag marks the index as waiting, which an index alone could not show, since 0 is also
    // its reset value.
    values.pendingTrigger = true;
    return 0;
}

// The first two numbers (the bike and the pedestrian) are checked and not used.
int nativeBikePedCollision(lua_State* state) {
    requireArguments(state, 3);
    const auto bike = CourseScriptMachine::integerArgument(state, 1);
    const auto pedestrian = CourseScriptMachine::integerArgument(state, 2);
    const auto object = CourseScriptMachine::integerArgument(state, 3);
    if (!bike || !pedestrian || !object) CourseScriptMachine::failSilently(state);
    CourseScriptValues& values = valuesOf(state);
    // Only the script's third argument reaches the engine; the hold flag goes with it to mark that
    // a collision object was named.
    values.obstacleIndex = *object;
    values.obstacleHold = true;
    return 0;
}

std::string cutText(const std::string& text) {
    // Without a NUL, find gives npos and the whole text is taken. The result has at most
    // kScriptTextSize - 1 characters, which leaves room for a terminator in a buffer of that size.
    std::string cut = text.substr(0, text.find('\0'));
    if (cut.size() > kScriptTextSize - 1) cut.resize(kScriptTextSize - 1);
    return cut;
}

}  // namespace

void CourseScriptValues::SetGoalText(std::string_view text) {
    // Cuts at the first NUL or one short of the buffer, whichever comes first; without a NUL, npos
    // is the larger number and the buffer decides. The terminator below therefore has a place even
    // for an overlong text.
    text = text.substr(0, std::min(text.find('\0'), goalText.size() - 1));
    std::copy(text.begin(), text.end(), goalText.begin());
    goalText[text.size()] = '\0';
}

CourseScripts::CourseScripts() = default;
// The limits are kept and given to every machine that LoadScriptFile creates later.
CourseScripts::CourseScripts(CourseScriptMachine::Limits limits) : limits_(limits) {}
CourseScripts::~CourseScripts() = default;

CourseScripts& CourseScripts::Instance() {
    // Built on the first call and shared by all the free functions below, so a script loaded
    // through one of them is the script the others call.
    static CourseScripts scripts;
    return scripts;
}

bool CourseScripts::LoadScriptFile(const std::string& path, int kind) {
    // Reset before the kind is checked, so a load of either kind, even a failing one, drops a
    // trigger that is still pending.
    values.allGoalsFinished = false;
    values.pendingTrigger = false;
    values.pendingTriggerIndex = 0;
    if (!validKind(kind)) return false;

    const fs::path script = findScriptFile(path);
    auto& machine = machines_[static_cast<std::size_t>(kind)];
    // Replaces the machine of an earlier course at once. Each failure below resets the new one, so
    // Loaded() is true only for a script that is ready to be called.
    machine = std::make_unique<CourseScriptMachine>(script.filename().string(), limits_);

    // Forgets which functions have already reported an error, so that the new script's errors are
    // logged again.
    reported_[static_cast<std::size_t>(kind)].clear();

    // A course without the script is the usual case and says nothing.
    std::string why;
    const std::optional<std::string> source = readScriptFile(script, why);
    if (!source) {
        std::error_code ec;
        // Only a file that is there but could not be read is worth a log line.
        if (fs::exists(script, ec))
            logScript("LoadScriptFile() " + script.string() + " was not read: " + why, __LINE__);
        machine.reset();
        return false;
    }
    std::string compiled, error;
    if (!machine->compile(*source, compiled, error)) {
        logLines(error, __LINE__);
        machine.reset();
        return false;
    }

    // The compiled form is kept beside the script and run as read back, but only
    // when it is still exactly what was compiled; a compiled form that cannot be
    // kept there (a course on a read-only disk) runs from memory.
    const fs::path library = compiledPath(script);
    // Starts as the compiled bytes in memory, so a failed write or a failed read back is logged
    // and the load still goes on.
    std::string readBack = compiled;
    if (!writeCompiledFile(library, compiled, why)) {
        logScript("LoadScriptFile() " + library.string() + " was not written: " + why, __LINE__);
    } else if (auto bytes = readScriptFile(library, why)) {
        readBack = std::move(*bytes);
    } else {
        logScript("LoadScriptFile() " + library.string() + " was not read back: " + why, __LINE__);
    }
    // Running the compiled form executes the script's top level, which defines the functions that
    // callScript looks for later.
    if (!machine->runCompiled(readBack, error)) {
        logLines(error, __LINE__);
        machine.reset();
        return false;
    }
    // The natives arrive only after the top level has run, so a script can call them from its
    // functions but not while it is being loaded.
    if (!registerNatives(kind)) {
        logScript("LoadScriptFile() " + script.filename().string() + ": the engine's functions were not registered",
                  __LINE__);
        machine.reset();
        return false;
    }
    return true;
}

// The machines receive the address of this object's `values`, so the object must stay where it is
// while scripts are loaded. Each kind gets only its own natives, and the first failed registration
// ends the attempt.
bool CourseScripts::registerNatives(int kind) {
    CourseScriptMachine& machine = *machines_[static_cast<std::size_t>(kind)];
    if (kind == kTriggerScript)
        return machine.registerNative("AllGoalsFinished", nativeAllGoalsFinished, &values) &&
               machine.registerNative("SetActiveTrigger", nativeSetActiveTrigger, &values);
    return machine.registerNative("Bike_Ped_Collision", nativeBikePedCollision, &values);
}

void CourseScripts::DeleteTriggerScripts(int kind) {
    if (!validKind(kind)) return;
    machines_[static_cast<std::size_t>(kind)].reset();
    reported_[static_cast<std::size_t>(kind)].clear();
}

bool CourseScripts::Loaded(int kind) const { return Machine(kind) != nullptr; }

// Null both for an unknown kind and for a kind without a script, so one check covers the two
// cases.
CourseScriptMachine* CourseScripts::Machine(int kind) const {
    return validKind(kind) ? machines_[static_cast<std::size_t>(kind)].get() : nullptr;
}

std::optional<CourseScriptMachine::Result> CourseScripts::callScript(int kind, const char* name,
                                                                     std::initializer_list<Argument> arguments) {
    CourseScriptMachine* machine = Machine(kind);
    // Courses without a script are normal, so this is silent and the callers use their defaults.
    if (!machine) return std::nullopt;
    CourseScriptMachine::Result result;
    std::string error;
    if (!machine->call(name, std::span<const Argument>(arguments.begin(), arguments.size()), result, error)) {
        // insert() reports true only the first time a name is added, so a function that fails on
        // each call is logged once until the script is loaded again or deleted. An empty error, as
        // from a silent failure, is not recorded.
        if (!error.empty() && reported_[static_cast<std::size_t>(kind)].insert(name).second)
            logLines(machine->chunkName() + " " + name + "(): " + error, __LINE__);
        return std::nullopt;
    }
    return result;
}

// Numbers of either kind are taken: a script need not tell 3 from 3.0. An integer
// result cuts a fraction toward zero; one beyond the range of an int gives the default.
int CourseScripts::callInt(int kind, const char* name, std::initializer_list<Argument> arguments) {
    const auto result = callScript(kind, name, arguments);
    if (!result) return 0;
    if (result->kind == CourseScriptMachine::Result::Integer) {
        // Checked in the script's wider integer type before the cast, which would otherwise change
        // the value.
        if (result->integer < std::numeric_limits<int>::min() || result->integer > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(result->integer);
    }
    if (result->kind == CourseScriptMachine::Result::Number) {
        const double value = std::trunc(result->number);
        // Written as a negated "within range" so that NaN, for which both comparisons are false,
        // gives 0 as well. Values in range are cut: 3.9 gives 3 and -3.9 gives -3.
        if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) return 0;
        return static_cast<int>(value);
    }
    return 0;
}

// A result that is not a finite float gives the default.
float CourseScripts::callFloat(int kind, const char* name, std::initializer_list<Argument> arguments) {
    const auto result = callScript(kind, name, arguments);
    if (!result) return 0;
    double value = 0;
    if (result->kind == CourseScriptMachine::Result::Integer)
        value = static_cast<double>(result->integer);
    else if (result->kind == CourseScriptMachine::Result::Number)
        value = result->number;
    else
        return 0;
    // A double such as 1e39 is finite but does not fit a float, so the size is checked before the
    // cast.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return 0;
    return static_cast<float>(value);
}

std::optional<std::string> CourseScripts::callText(int kind, const char* name,
                                                   std::initializer_list<Argument> arguments) {
    const auto result = callScript(kind, name, arguments);
    // Numbers are not turned into text: a function that answers 7 instead of "7" counts as giving
    // no text.
    if (!result || result->kind != CourseScriptMachine::Result::Text) return std::nullopt;
    return cutText(result->text);
}

// A 0 from this and the other number calls may be the script's answer or the default for a missing
// script, a failed call or an unusable result; Loaded() tells only whether there is a script.
int CourseScripts::InitTriggers() { return callInt(kTriggerScript, "InitTriggers"); }
int CourseScripts::ResetTriggers() { return callInt(kTriggerScript, "ResetTriggers"); }
float CourseScripts::GetGoalTextDisplayTimeout() { return callFloat(kTriggerScript, "GetGoalTextDisplayTimeout"); }

void CourseScripts::GetCurrGoalText() {
    // Without a text from the script, the goal text already shown stays.
    if (auto text = callText(kTriggerScript, "GetCurrGoalText")) values.SetGoalText(*text);
}

int CourseScripts::GetCurrentTrigger() { return callInt(kTriggerScript, "GetCurrentTrigger"); }

std::string CourseScripts::GetTriggerTargetFileName() {
    return callText(kTriggerScript, "GetTriggerTargetFileName").value_or("");
}

std::string CourseScripts::GetTriggerFileName(int index) {
    // An empty name stands for no answer, be it a missing script, a failed call or a result that
    // is not text.
    return callText(kTriggerScript, "GetTriggerFileName", {index}).value_or("");
}

std::string CourseScripts::GetTriggerSoundFileName(int index) {
    return callText(kTriggerScript, "GetTriggerSoundFileName", {index}).value_or("");
}

std::string CourseScripts::GetStartSoundFileName() {
    return callText(kTriggerScript, "GetStartSoundFileName").value_or("");
}

void CourseScripts::SetTriggerPositionAndRadius(int index, float x, float y, float z, float radius) {
    // The result is dropped: a failure shows only in the log, once per function name.
    callScript(kTriggerScript, "SetTriggerPositionAndRadius", {index, x, y, z, radius});
}

void CourseScripts::OnTrigger(int index) { callScript(kTriggerScript, "OnTrigger", {index}); }

int CourseScripts::InitPedCollisionObjects() { return callInt(kPedestrianScript, "InitPedCollisionObjects"); }

std::string CourseScripts::GetPedCollisionObjectFileName(int index) {
    return callText(kPedestrianScript, "GetPedCollisionObjectFileName", {index}).value_or("");
}

std::string CourseScripts::GetPedCollisionObjectSoundFileName(int index) {
    return callText(kPedestrianScript, "GetPedCollisionObjectSoundFileName", {index}).value_or("");
}

float CourseScripts::GetPedCollisionActionTimeout() {
    return callFloat(kPedestrianScript, "GetPedCollisionActionTimeout");
}

void CourseScripts::OnPedCollision(int bike, int pedestrian, int unused) {
    // The third number is handed to the script in spite of its name, so the script's function
    // receives three arguments.
    callScript(kPedestrianScript, "OnPedCollision", {bike, pedestrian, unused});
}

std::optional<fs::path> ScriptFilePath(const fs::path& folder, std::string_view name) {
    if (name.empty()) return std::nullopt;
    // A name that does not give a usable relative path is refused, so no path is built from it.
    const auto relative = mv2::paths::nativeRelative(name);
    if (!relative || relative->empty()) return std::nullopt;
    // An existing file wins, in the spelling found on disk; otherwise the path is put together
    // from the name and may point to nothing.
    if (auto found = mv2::paths::resolve(folder, name)) return *found;
    return folder / *relative;
}

bool LoadScriptFile(const char* path, int kind) {
    // A std::string must not be built from a null pointer, so null is turned into an empty path.
    return CourseScripts::Instance().LoadScriptFile(path ? path : "", kind);
}
void DeleteTriggerScripts(int kind) { CourseScripts::Instance().DeleteTriggerScripts(kind); }
int ScriptInitPedCollisionObjects() { return CourseScripts::Instance().InitPedCollisionObjects(); }
std::string ScriptGetPedCollisionObjectFileName(int index) {
    return CourseScripts::Instance().GetPedCollisionObjectFileName(index);
}
std::string ScriptGetPedCollisionObjectSoundFileName(int index) {
    return CourseScripts::Instance().GetPedCollisionObjectSoundFileName(index);
}
float ScriptGetPedCollisionActionTimeout() { return CourseScripts::Instance().GetPedCollisionActionTimeout(); }
void ScriptOnPedCollision(int bike, int pedestrian, int unused) {
    CourseScripts::Instance().OnPedCollision(bike, pedestrian, unused);
}
