#pragma once

#include "engine/core/mv2_game.h"
#include "engine/mp/records.h"
#include "platform/dynlib/dynlib.h"
#include "platform/window/win32_types.h"

#include <string>

namespace mv2::mainapp {

// The engine library (libMV2_Engine.so) as the program uses it: loaded by name,
// every function the program calls bound by name at the load, so that a library
// that lacks one is refused at the start rather than on the first call.
//
// The engine's records are the library's: the program reaches the library's engine
// object (the exported class MV2Game) and calls its record readers and writers by
// their exported names, so the menus and the engine read and write the same records,
// the flags that are never stored (spectator, peloton, exhibit) among them.
class EngineLibrary {
public:
    using HWND = mv2::window::HWND;

    // Loads `name` (a bare name is looked for as platform/dynlib does; MV2_Engine by
    // default). False, with error(), when the library or one of its functions is missing.
    bool load(const std::string& name = "MV2_Engine");
    bool loaded() const { return library_.isOpen(); }
    const std::string& error() const { return library_.error(); }
    const std::string& path() const { return library_.path(); }

    // ---- the engine's start, modes and end ----
    HWND (*EngineStartUI)(HWND host, HWND companion, int adapter, int modeIndex, int sport) = nullptr;
    void (*PrepForUIToggle)() = nullptr;
    int (*ToggleUIMode)(HWND host, HWND companion, int courseArgument) = nullptr;
    int (*EndUI)(bool deleteEngine) = nullptr;
    bool (*DoGameLoop)() = nullptr;
    int (*GetNumVidAdapters)(HWND window) = nullptr;
    int (*GetNumResolutions)(int adapter) = nullptr;
    int (*GetVidList)(int adapter, int ignored, char** list, bool shutDown) = nullptr;
    int (*GetCourseLoadingPercentage)() = nullptr;
    bool (*RideMayEnd)() = nullptr;
    mv2::window::LRESULT (*MainWndProc)(HWND, mv2::window::UINT, mv2::window::WPARAM, mv2::window::LPARAM) = nullptr;

    // ---- the race session ----
    bool (*MPStartHost)(bool host, bool client, const char* searchHost, int searchPort, int sport) = nullptr;
    bool (*MPEnd)() = nullptr;
    int (*MPGetMyIndex)() = nullptr;
    void (*MPSetNewCourseData)(const mv2::mp::MV2SessionData* session) = nullptr;
    void (*MPHostLaunch)(int startMinutes) = nullptr;

    // ---- the engine object and its records ----
    // The engine object, made when there is none; null when it cannot be made.
    MV2Game* Instance() const { return instance_ ? instance_() : nullptr; }
    // The engine object, or null.
    MV2Game* GetInstance() const { return instancePointer_ ? *instancePointer_ : nullptr; }
    _GlobalDataStruct* GlobalData() const;
    _GameStruct* GameData() const;

    void ReadRegistryGlobalData(int sport) const;
    void ReadRegistryPersonalData() const;
    void ReadRegistryGameData() const;
    void ReadRegistryEquipmentData() const;
    void ReadRegistryCourseData(_CourseDataStruct* record) const;
    void WriteRegistryGlobalData() const;
    // The camera the engine renders with (null without one); the program only hands it on.
    void* RWCamera() const;

private:
    mv2::DynLib library_;
    MV2Game* (*instance_)() = nullptr;
    MV2Game** instancePointer_ = nullptr;
    // The record readers and writers, bound by their exported names; the engine
    // object is their first argument.
    void (*readGlobal_)(MV2Game*, int) = nullptr;
    void (*readPersonal_)(MV2Game*, int) = nullptr;
    void (*readGame_)(MV2Game*) = nullptr;
    void (*readEquipment_)(MV2Game*) = nullptr;
    void (*readCourse_)(MV2Game*, _CourseDataStruct*) = nullptr;
    void (*writeGlobal_)(MV2Game*, bool) = nullptr;
    void* (*rwCamera_)(MV2Game*) = nullptr;
};

}  // namespace mv2::mainapp
