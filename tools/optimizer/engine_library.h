#pragma once

#include "platform/dynlib/dynlib.h"
#include "platform/window/win32_types.h"

#include <cstdint>
#include <string>

namespace mv2::optimizer {

// The engine library's functions the optimizer binds, by their exported names, with
// their argument lists and buffer sizes (engine/core/app/MV2_Engine.h).
struct EngineEntryPoints {
    int (*GetNumVidAdapters)(window::HWND) = nullptr;
    int (*GetNumResolutions)(int) = nullptr;
    int (*GetVidList)(int, int, char**, bool) = nullptr;
    int (*Get800x600Res)(int, bool) = nullptr;
    int (*GetNumSoundDevices)() = nullptr;
    int (*GetSoundDevices)(char**) = nullptr;
    int (*Start)(window::HWND, window::HWND, const char*, int) = nullptr;
    int (*GenPlatformSpecificCourseFiles)(int, int, window::HWND, int) = nullptr;
    window::HWND (*StartUI)(window::HWND, window::HWND, int, int) = nullptr;
    int (*EndUI)(bool) = nullptr;
    bool (*DoGameLoop)() = nullptr;  // optional
    int (*DoFileOpenDialog)(const char*, const char*, const char*, uint32_t, char*) = nullptr;
    int (*ConvertMVPFiles)(int, int, const char*, window::HWND) = nullptr;
    int (*GetDataFolder)(char*, int) = nullptr;
    int (*GetCourseDataFolder)(char*, int, int) = nullptr;
};

// The engine library, loaded once by name ("MV2_Engine": libMV2_Engine.so beside
// the program, on MV2_LIBRARY_PATH or on the system's library path).
class EngineLibrary {
public:
    // Loads and binds; true when every entry point but the game loop was found.
    bool Load();
    bool loaded() const { return loaded_; }
    const EngineEntryPoints& entry() const { return entry_; }
    const std::string& error() const { return error_; }

    // Ends the engine (MV2EngineEndUI (1)) and unloads the library.
    void Unload();

    // The engine's course data folder of a course, with a trailing separator;
    // empty when the engine cannot give it.
    std::string CourseDataFolder(int sport, int courseIndex) const;

private:
    bool BindEngineEntryPoints();

    DynLib library_;
    EngineEntryPoints entry_;
    bool loaded_ = false;
    std::string error_;
};

}  // namespace mv2::optimizer
