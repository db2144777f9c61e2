/*
 * Loads the engine library and turns its exported names into function pointers, then passes the
 * program's requests for records on to the engine object inside that library. load() has to
 * succeed before the public pointers are called, because they are null until it assigns them. The
 * record methods reach the object in two ways: the readers call Instance(), which makes an engine
 * when there is none, while the record getters, the writer and the camera use GetInstance() and do
 * nothing or give null without one.
 */
#include "mainapp/src/engine/engine_library.h"

namespace mv2::mainapp {

namespace {

// The engine class's members by their exported (mangled) names.
constexpr const char* kInstance = "_ZN7MV2Game8InstanceEv";
// This name has no parameter suffix because it is a static data member, not a function. load()
// therefore looks it up with symbol() instead of function().
constexpr const char* kInstancePointer = "_ZN7MV2Game9_instanceE";
constexpr const char* kReadGlobal = "_ZN7MV2Game22ReadRegistryGlobalDataEi";
constexpr const char* kReadPersonal = "_ZN7MV2Game24ReadRegistryPersonalDataEi";
constexpr const char* kReadGame = "_ZN7MV2Game20ReadRegistryGameDataEv";
constexpr const char* kReadEquipment = "_ZN7MV2Game25ReadRegistryEquipmentDataEv";
// The mangled name holds the parameter type: P17_CourseDataStruct is a pointer to the 17-letter
// type name. Renaming the record or changing a parameter in the engine changes the exported name,
// and the load then fails.
constexpr const char* kReadCourse = "_ZN7MV2Game22ReadRegistryCourseDataEP17_CourseDataStruct";
constexpr const char* kWriteGlobal = "_ZN7MV2Game23WriteRegistryGlobalDataEb";
constexpr const char* kRWCamera = "_ZN7MV2Game8RWCameraEv";

}  // namespace

// The whole list goes to open() in one call, and a failure returns before a pointer is assigned,
// so a failed first load leaves them all null. A function bound below needs its name in this list
// too, or its absence is not found here.
bool EngineLibrary::load(const std::string& name) {
    if (!library_.open(name, {"MV2KT_EngineStartUI",
                              "MV2EnginePrepForUIToggle",
                              "MV2EngineToggleUIMode",
                              "MV2EngineEndUI",
                              "MV2EngineDoGameLoop",
                              "MV2EngineGetNumVidAdapters",
                              "MV2EngineGetNumResolutions",
                              "MV2EngineGetVidList",
                              "MV2GetCourseLoadingPercentage",
                              "MV2EngineRideMayEnd",
                              "MainWndProc",
                              "MV2EngineMPStartHost",
                              "MV2EngineMPEnd",
                              "MV2EngineMPGetMyIndex",
                              "MV2EngineMPSetNewCourseData",
                              "MV2EngineMPHostLaunch",
                              kInstance,
                              kInstancePointer,
                              kReadGlobal,
                              kReadPersonal,
                              kReadGame,
                              kReadEquipment,
                              kReadCourse,
                              kWriteGlobal,
                              kRWCamera}))
        return false;
    // The pointer's declaration in the class gives the type for the cast. An unmangled name says
    // nothing about parameters, so a signature that differs from the engine's would still bind and
    // go wrong only when called.
    EngineStartUI = library_.function<decltype(EngineStartUI)>("MV2KT_EngineStartUI");
    PrepForUIToggle = library_.function<decltype(PrepForUIToggle)>("MV2EnginePrepForUIToggle");
    ToggleUIMode = library_.function<decltype(ToggleUIMode)>("MV2EngineToggleUIMode");
    EndUI = library_.function<decltype(EndUI)>("MV2EngineEndUI");
    DoGameLoop = library_.function<decltype(DoGameLoop)>("MV2EngineDoGameLoop");
    GetNumVidAdapters = library_.function<decltype(GetNumVidAdapters)>("MV2EngineGetNumVidAdapters");
    GetNumResolutions = library_.function<decltype(GetNumResolutions)>("MV2EngineGetNumResolutions");
    GetVidList = library_.function<decltype(GetVidList)>("MV2EngineGetVidList");
    GetCourseLoadingPercentage =
        library_.function<decltype(GetCourseLoadingPercentage)>("MV2GetCourseLoadingPercentage");
    RideMayEnd = library_.function<decltype(RideMayEnd)>("MV2EngineRideMayEnd");
    MainWndProc = library_.function<decltype(MainWndProc)>("MainWndProc");
    MPStartHost = library_.function<decltype(MPStartHost)>("MV2EngineMPStartHost");
    MPEnd = library_.function<decltype(MPEnd)>("MV2EngineMPEnd");
    MPGetMyIndex = library_.function<decltype(MPGetMyIndex)>("MV2EngineMPGetMyIndex");
    MPSetNewCourseData = library_.function<decltype(MPSetNewCourseData)>("MV2EngineMPSetNewCourseData");
    MPHostLaunch = library_.function<decltype(MPHostLaunch)>("MV2EngineMPHostLaunch");
    instance_ = library_.function<decltype(instance_)>(kInstance);
    // Keeps the address of the engine's own pointer, not its present value, so GetInstance() sees
    // the object that exists at the time of the call, or null when there is none.
    instancePointer_ = static_cast<MV2Game**>(library_.symbol(kInstancePointer));
    // Member functions are bound as plain functions that take the object first, which is how this
    // platform's C++ calling convention passes the object.
    readGlobal_ = library_.function<decltype(readGlobal_)>(kReadGlobal);
    readPersonal_ = library_.function<decltype(readPersonal_)>(kReadPersonal);
    readGame_ = library_.function<decltype(readGame_)>(kReadGame);
    readEquipment_ = library_.function<decltype(readEquipment_)>(kReadEquipment);
    readCourse_ = library_.function<decltype(readCourse_)>(kReadCourse);
    writeGlobal_ = library_.function<decltype(writeGlobal_)>(kWriteGlobal);
    rwCamera_ = library_.function<decltype(rwCamera_)>(kRWCamera);
    return true;
}

// Asking for the record does not start an engine. The pointer is borrowed from the engine object,
// and it is null without an object or when the object holds no record.
_GlobalDataStruct* EngineLibrary::GlobalData() const {
    MV2Game* engine = GetInstance();
    return engine ? engine->GlobalData.get() : nullptr;
}

_GameStruct* EngineLibrary::GameData() const {
    MV2Game* engine = GetInstance();
    return engine ? engine->GameData.get() : nullptr;
}

// Each reader makes the engine object first, as the engine's own callers find it.
void EngineLibrary::ReadRegistryGlobalData(int sport) const {
    // When no engine can be made the read is skipped and the caller is not told; the same holds
    // for the other readers.
    if (MV2Game* engine = Instance()) readGlobal_(engine, sport);
}

void EngineLibrary::ReadRegistryPersonalData() const {
    // The argument is fixed at 1, so callers have no choice of it.
    if (MV2Game* engine = Instance()) readPersonal_(engine, 1);
}

void EngineLibrary::ReadRegistryGameData() const {
    if (MV2Game* engine = Instance()) readGame_(engine);
}

void EngineLibrary::ReadRegistryEquipmentData() const {
    if (MV2Game* engine = Instance()) readEquipment_(engine);
}

// The record pointer goes to the engine as given; the caller owns the record and keeps it alive
// for the call.
void EngineLibrary::ReadRegistryCourseData(_CourseDataStruct* record) const {
    if (MV2Game* engine = Instance()) readCourse_(engine, record);
}

// Takes the existing object only: without an engine there are no records to save, and making one
// just to write would store records nobody had filled.
void EngineLibrary::WriteRegistryGlobalData() const {
    if (MV2Game* engine = GetInstance()) writeGlobal_(engine, true);
}

void* EngineLibrary::RWCamera() const {
    MV2Game* engine = GetInstance();
    return engine ? rwCamera_(engine) : nullptr;
}

}  // namespace mv2::mainapp
