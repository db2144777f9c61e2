#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct lua_State;
struct lua_Debug;

namespace mv2::core {

// One Lua state for one course script. Course scripts come with the course, so the
// state is a sandbox: only the base functions that neither load code nor print
// (no load, loadfile, dofile, print, collectgarbage, warn), table, math, utf8 and a
// string library without dump and without the pattern functions (find, match,
// gmatch, gsub: one pattern can take exponential time inside a single call that no
// instruction count reaches); no io, os, package, require, debug or coroutine. What
// a script does to the engine it does through the natives registered in it.
//
// Every entry into the script (running the chunk, calling a function, a finaliser
// run by the collector) is held to an instruction budget and the state's memory to
// a ceiling, so a script that loops forever or grows without end fails that call
// with a message and the frame goes on. Text is compiled from source only; a
// compiled chunk is accepted only when it is byte for byte the one this machine
// dumped from its own compilation, since a forged binary chunk can crash the VM.
// A machine is used by one thread only.
class CourseScriptMachine {
public:
    struct Limits {
        int64_t instructions = 1'000'000;     // per call: about ten milliseconds of script
        std::size_t memoryBytes = 16u << 20;  // the whole state
    };
    using Argument = std::variant<int32_t, float>;
    // What a called function gave back: nothing (not a function, or no value),
    // a number (integer or not), a text, or a value of another type.
    struct Result {
        enum Kind { None, Integer, Number, Text, Other } kind = None;
        int64_t integer = 0;
        double number = 0;
        std::string text;
    };
    // A native function of the engine. It reads its arguments with the helpers
    // below and reports a fault with raiseError or failSilently, which do not return.
    using Native = int (*)(lua_State* state);

    // `chunkName` names the script in messages ("Triggers.gm").
    explicit CourseScriptMachine(std::string chunkName);
    CourseScriptMachine(std::string chunkName, Limits limits);
    ~CourseScriptMachine();
    CourseScriptMachine(const CourseScriptMachine&) = delete;
    CourseScriptMachine& operator=(const CourseScriptMachine&) = delete;

    // False when the state could not be made; every other call then fails.
    bool valid() const { return state_ != nullptr; }
    const std::string& chunkName() const { return chunkName_; }

    // Compiles source text (a binary chunk is refused) and dumps the compiled form
    // into `compiled`. On failure `error` holds the compiler's message.
    bool compile(std::string_view source, std::string& compiled, std::string& error);
    // Loads a compiled chunk and runs it, so the script's globals are defined.
    // Refused unless the bytes are exactly what compile() last gave.
    bool runCompiled(std::string_view compiled, std::string& error);
    // Makes `native` a global function with `context` as its first upvalue
    // (contextOf reads it back inside the native).
    bool registerNative(const char* name, Native native, void* context);

    // Calls the global function `name` with the arguments and takes its first
    // result. A global that is not a function gives Result::None at once. False
    // when the call failed; `error` then holds the script's message, or is empty
    // when the script failed without one.
    bool call(const char* name, std::span<const Argument> arguments, Result& result, std::string& error);

    // Helpers for natives.
    static void* contextOf(lua_State* state);
    static int argumentCount(lua_State* state);
    // A number argument as an integer (a float cut toward zero); nullopt when it is
    // not a number or lies beyond the range of an int.
    static std::optional<int32_t> integerArgument(lua_State* state, int index);
    // A text argument (a string, not a number); nullopt otherwise.
    static std::optional<std::string_view> textArgument(lua_State* state, int index);
    [[noreturn]] static void raiseError(lua_State* state, const char* message);
    // Fails the script without a message.
    [[noreturn]] static void failSilently(lua_State* state);

    // What the allocator holds now (for tests of the ceiling).
    std::size_t memoryInUse() const { return memoryInUse_; }

private:
    struct Protected;
    static void* allocate(void* machine, void* block, std::size_t oldSize, std::size_t newSize);
    static void countHook(lua_State* state, lua_Debug* debug);
    static int panic(lua_State* state);
    void openSandbox();
    // Runs `body` in protected mode with a fresh instruction budget; the error
    // message (or empty for an error without one) goes to `error`.
    bool runProtected(int (*body)(lua_State*), void* request, int results, std::string& error);
    void startBudget();
    void exhaustBudget();

    std::string chunkName_;
    Limits limits_;
    std::size_t memoryInUse_ = 0;
    int64_t instructionsLeft_ = 0;
    std::string compiled_;  // the one binary chunk this machine accepts
    lua_State* state_ = nullptr;
};

}  // namespace mv2::core
