/*
 * Drives a Lua state through one gate: public methods pack their inputs into a small request
 * struct and hand it, with a matching body from Protected, to runProtected, which arms the
 * instruction budget, makes the pcall and turns a failure into text. Outside that gate the budget
 * stays at zero. The allocator and the count hook both reach the machine through the allocator's
 * user pointer, so memory and instructions are counted per machine. compile must succeed before
 * runCompiled, and the script's functions exist for call only once the chunk has run.
 */
#include "engine/core/course_scripts_machine.h"

#include "engine/core/debug_output.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mv2::core {

namespace {

// The hook runs every this many instructions; the budget is spent in these steps.
constexpr int kHookStep = 1000;

// Base functions a course script has no use for and that reach outside its state:
// code from files or strings, the console, the collector's controls.
constexpr const char* kRemovedGlobals[] = {"dofile", "loadfile", "load", "print", "collectgarbage", "warn", "require"};
constexpr const char* kRemovedStringFunctions[] = {"dump", "find", "match", "gmatch", "gsub"};

// Catches everything because a C++ exception must not travel through Lua's own frames; a nonzero
// return makes lua_dump stop and hand that value back.
int writeChunk(lua_State*, const void* bytes, std::size_t size, void* out) {
    try {
        static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
        return 0;
    } catch (...) {
        return 1;
    }
}

// The message of a failed call: the error text, nothing for an error raised
// without a value, the value's type for anything else. Never calls a metamethod.
std::string errorText(lua_State* state) {
    // With an empty stack, index -1 names no slot, so it must not be read.
    if (lua_gettop(state) == 0) return {};
    switch (lua_type(state, -1)) {
        case LUA_TNIL: return {};
        case LUA_TSTRING: {
            std::size_t size = 0;
            // The type is already known to be a string, so nothing is converted in place; the size
            // keeps embedded zero bytes.
            const char* text = lua_tolstring(state, -1, &size);
            return std::string(text, size);
        }
        default: return std::string("error object is a ") + luaL_typename(state, -1) + " value";
    }
}

}  // namespace

// Bodies that run inside runProtected's pcall, each finding its request as a light userdata at
// index 1. A Lua error may leave them by a long jump, so they hold no local objects that need a
// destructor; strings stay with the caller, whose request outlives the call.
struct CourseScriptMachine::Protected {
    static int openLibraries(lua_State* state) {
        const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},
                                      {LUA_TABLIBNAME, luaopen_table},
                                      {LUA_STRLIBNAME, luaopen_string},
                                      {LUA_MATHLIBNAME, luaopen_math},
                                      {LUA_UTF8LIBNAME, luaopen_utf8}};
        for (const luaL_Reg& library : libraries) {
            // The final 1 also stores the library as a global; the copy left on the stack is
            // popped to keep it level.
            luaL_requiref(state, library.name, library.func, 1);
            lua_pop(state, 1);
        }
        for (const char* name : kRemovedGlobals) {
            lua_pushnil(state);
            lua_setglobal(state, name);
        }
        // Strings find their methods through this same table, so a name cleared here is gone from
        // the s:find() form as well.
        lua_getglobal(state, LUA_STRLIBNAME);
        for (const char* name : kRemovedStringFunctions) {
            lua_pushnil(state);
            lua_setfield(state, -2, name);
        }
        lua_pop(state, 1);
        return 0;
    }

    struct Compile {
        std::string_view source;
        const char* chunkName;
        std::string* compiled;
    };
    static int compile(lua_State* state) {
        auto* request = static_cast<Compile*>(lua_touserdata(state, 1));
        // Mode "t" takes text only. On failure the message is on top of the stack, where lua_error
        // picks it up.
        if (luaL_loadbufferx(state, request->source.data(), request->source.size(), request->chunkName, "t") != LUA_OK)
            return lua_error(state);
        // The last 0 keeps the debug information, so later run-time errors can still name a line.
        if (lua_dump(state, writeChunk, request->compiled, 0) != 0) return luaL_error(state, "not enough memory");
        return 0;
    }

    struct Run {
        std::string_view compiled;
        const char* chunkName;
    };
    static int run(lua_State* state) {
        auto* request = static_cast<Run*>(lua_touserdata(state, 1));
        if (luaL_loadbufferx(state, request->compiled.data(), request->compiled.size(), request->chunkName, "b") !=
            LUA_OK)
            return lua_error(state);
        // Unprotected by itself, an error here climbs to the pcall in runProtected. Values the
        // chunk returns are dropped.
        lua_call(state, 0, 0);
        return 0;
    }

    struct Register {
        const char* name;
        Native native;
        void* context;
    };
    // Straight into the globals table, so a metatable the script put on it cannot
    // intercept the engine's own functions.
    static int registerNative(lua_State* state) {
        auto* request = static_cast<Register*>(lua_touserdata(state, 1));
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushstring(state, request->name);
        lua_pushlightuserdata(state, request->context);
        // Takes the context off the stack as upvalue 1, leaving the table at 2, the name at 3 and
        // the closure at 4, so -3 below is the globals table.
        lua_pushcclosure(state, request->native, 1);
        lua_rawset(state, -3);
        return 0;
    }

    struct Call {
        const char* name;
        std::span<const Argument> arguments;
    };
    static int call(lua_State* state) {
        auto* request = static_cast<Call*>(lua_touserdata(state, 1));
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushstring(state, request->name);
        // The raw read passes by any __index a script put on its globals, so no script code runs
        // during the lookup.
        lua_rawget(state, -2);
        // The pcall asked for one result and pads the missing one with nil, which call() reports
        // as Result::None.
        if (!lua_isfunction(state, -1)) return 0;
        luaL_checkstack(state, static_cast<int>(request->arguments.size()), "too many arguments");
        for (const Argument& argument : request->arguments) {
            // The number's subtype is kept: int32_t 2 arrives as 2, float 2 as 2.0.
            if (const int32_t* integer = std::get_if<int32_t>(&argument))
                lua_pushinteger(state, *integer);
            else
                lua_pushnumber(state, std::get<float>(argument));
        }
        lua_call(state, static_cast<int>(request->arguments.size()), 1);
        return 1;
    }
};

CourseScriptMachine::CourseScriptMachine(std::string chunkName) : CourseScriptMachine(std::move(chunkName), Limits{}) {}

CourseScriptMachine::CourseScriptMachine(std::string chunkName, Limits limits)
    : chunkName_(std::move(chunkName)), limits_(limits) {
    // The state keeps this address for its allocator, so the machine must stay where it was built;
    // the limits must be set already, as allocation starts here.
    state_ = lua_newstate(&CourseScriptMachine::allocate, this);
    if (!state_) return;
    lua_atpanic(state_, &CourseScriptMachine::panic);
    exhaustBudget();
    std::string error;
    if (!runProtected(&Protected::openLibraries, nullptr, 0, error)) {
        OutputDebugText("CourseScriptMachine: the script library did not open: " + error + "\n");
        lua_close(state_);
        state_ = nullptr;
    }
}

CourseScriptMachine::~CourseScriptMachine() {
    if (!state_) return;
    // Finalisers the script left run at the close; they get no instructions.
    exhaustBudget();
    lua_close(state_);
}

void* CourseScriptMachine::allocate(void* owner, void* block, std::size_t oldSize, std::size_t newSize) {
    auto* machine = static_cast<CourseScriptMachine*>(owner);
    const std::size_t held = block ? oldSize : 0;  // without a block, oldSize names a type
    if (newSize == 0) {
        std::free(block);
        machine->memoryInUse_ -= held;
        return nullptr;
    }
    // Counts the block's old size out before the new one in: with 100 bytes held, growing a block
    // from 40 to 80 is tested as 140. A null return makes Lua collect garbage and retry, then
    // raise a memory error.
    if (newSize > held && machine->memoryInUse_ - held + newSize > machine->limits_.memoryBytes) return nullptr;
    void* moved = std::realloc(block, newSize);
    if (!moved) return newSize <= held ? block : nullptr;  // Lua relies on shrinking never failing
    machine->memoryInUse_ = machine->memoryInUse_ - held + newSize;
    return moved;
}

void CourseScriptMachine::countHook(lua_State* state, lua_Debug*) {
    void* owner = nullptr;
    lua_getallocf(state, &owner);
    auto* machine = static_cast<CourseScriptMachine*>(owner);
    // Spent in whole steps, so a limit rounds up: with 1500, the first hook leaves 500 and the
    // second -500, stopping the script after 2000 instructions.
    machine->instructionsLeft_ -= kHookStep;
    if (machine->instructionsLeft_ > 0) return;
    // From now on every instruction fails, so a pcall in the script cannot catch
    // the error and loop on: the instruction after it fails again.
    machine->exhaustBudget();
    luaL_where(state, 0);  // in a hook, level 0 is the script function that ran
    lua_pushfstring(state, "the script ran past its limit of %I instructions",
                    static_cast<lua_Integer>(machine->limits_.instructions));
    lua_concat(state, 2);
    lua_error(state);
}

int CourseScriptMachine::panic(lua_State* state) {
    // Every entry is protected, so this is a fault of ours; there is no way back.
    OutputDebugText("CourseScriptMachine: unprotected script error: " + errorText(state) + "\n");
    std::abort();
}

void CourseScriptMachine::startBudget() {
    instructionsLeft_ = limits_.instructions;
    lua_sethook(state_, &CourseScriptMachine::countHook, LUA_MASKCOUNT, kHookStep);
}

// A count of 1 fires the hook before each script instruction, and with nothing left the first one
// fails.
void CourseScriptMachine::exhaustBudget() {
    instructionsLeft_ = 0;
    lua_sethook(state_, &CourseScriptMachine::countHook, LUA_MASKCOUNT, 1);
}

bool CourseScriptMachine::runProtected(int (*body)(lua_State*), void* request, int results, std::string& error) {
    error.clear();
    if (!state_) {
        error = "the script machine was not made";
        return false;
    }
    // Drops whatever an earlier entry left, so the body and its request start at the bottom of the
    // stack.
    lua_settop(state_, 0);
    startBudget();
    lua_pushcfunction(state_, body);
    lua_pushlightuserdata(state_, request);
    const int status = lua_pcall(state_, 1, results, 0);
    // Comes before the outcome is read, so script code set off by later stack or memory work gets
    // no budget. On success the results stay on the stack for the caller to read and clear.
    exhaustBudget();
    if (status == LUA_OK) return true;
    // Copied out before the stack is cleared, after which Lua may collect the string.
    error = errorText(state_);
    lua_settop(state_, 0);
    return false;
}

bool CourseScriptMachine::compile(std::string_view source, std::string& compiled, std::string& error) {
    compiled.clear();
    // Forgotten first, so a failed compile leaves no earlier chunk that runCompiled would still
    // accept.
    compiled_.clear();
    if (source.starts_with(LUA_SIGNATURE)) {
        error = chunkName_ + ": a compiled chunk is not a script";
        return false;
    }
    // The "=" makes Lua show the name as it stands, as in "Triggers.gm:12:", instead of wrapping
    // it as [string "..."].
    const std::string name = "=" + chunkName_;
    Protected::Compile request{source, name.c_str(), &compiled};
    if (!runProtected(&Protected::compile, &request, 0, error)) {
        compiled.clear();
        return false;
    }
    compiled_ = compiled;
    return true;
}

bool CourseScriptMachine::runCompiled(std::string_view compiled, std::string& error) {
    // The empty test matters before a successful compile, when an empty input would equal the
    // empty stored chunk.
    if (compiled_.empty() || compiled != compiled_) {
        error = chunkName_ + ": the compiled chunk is not the one compiled from the script";
        return false;
    }
    const std::string name = "=" + chunkName_;
    Protected::Run request{compiled, name.c_str()};
    return runProtected(&Protected::run, &request, 0, error);
}

bool CourseScriptMachine::registerNative(const char* name, Native native, void* context) {
    Protected::Register request{name, native, context};
    std::string error;
    return runProtected(&Protected::registerNative, &request, 0, error);
}

bool CourseScriptMachine::call(const char* name, std::span<const Argument> arguments, Result& result,
                               std::string& error) {
    result = Result{};
    Protected::Call request{name, arguments};
    if (!runProtected(&Protected::call, &request, 1, error)) return false;
    switch (lua_type(state_, -1)) {
        case LUA_TNIL: break;
        case LUA_TNUMBER:
            // Goes by subtype, not value: 3 gives Integer, 3.0 gives Number, and the string "3"
            // gives Text.
            if (lua_isinteger(state_, -1)) {
                result.kind = Result::Integer;
                result.integer = lua_tointeger(state_, -1);
            } else {
                result.kind = Result::Number;
                result.number = lua_tonumber(state_, -1);
            }
            break;
        case LUA_TSTRING: {
            std::size_t size = 0;
            const char* text = lua_tolstring(state_, -1, &size);
            result.kind = Result::Text;
            result.text.assign(text, size);
            break;
        }
        default: result.kind = Result::Other; break;
    }
    lua_settop(state_, 0);
    return true;
}

void* CourseScriptMachine::contextOf(lua_State* state) { return lua_touserdata(state, lua_upvalueindex(1)); }

int CourseScriptMachine::argumentCount(lua_State* state) { return lua_gettop(state); }

std::optional<int32_t> CourseScriptMachine::integerArgument(lua_State* state, int index) {
    // Tests the exact type because Lua's own conversions would also accept a string such as "12".
    // A missing argument has another type too and gives nullopt.
    if (lua_type(state, index) != LUA_TNUMBER) return std::nullopt;
    if (lua_isinteger(state, index)) {
        const lua_Integer value = lua_tointeger(state, index);
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<int32_t>(value);
    }
    const double value = std::trunc(lua_tonumber(state, index));
    // Written as a negation so that NaN, which fails both comparisons, is refused. After the cut,
    // -2.7 becomes -2 and 2147483647.9 still fits, while 2147483648.0 does not.
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<std::string_view> CourseScriptMachine::textArgument(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TSTRING) return std::nullopt;
    std::size_t size = 0;
    const char* text = lua_tolstring(state, index, &size);
    // The view points into Lua's own string, so it holds only while the argument stays on the
    // stack; copy it to keep it longer.
    return std::string_view(text, size);
}

void CourseScriptMachine::raiseError(lua_State* state, const char* message) {
    // The "%s" keeps percent signs in the message from being read as formats. Lua puts the script
    // position that called the native in front.
    luaL_error(state, "%s", message);
    std::abort();  // luaL_error does not return
}

void CourseScriptMachine::failSilently(lua_State* state) {
    // A nil error value becomes an empty text in errorText, so call() returns false with an empty
    // error.
    lua_pushnil(state);
    lua_error(state);
    std::abort();  // lua_error does not return
}

}  // namespace mv2::core
