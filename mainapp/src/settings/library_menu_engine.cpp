/*
 * Carries the menus' engine calls into the engine library. load() opens the library at the path of
 * the engine already loaded and fills the function pointers; after that a call is either forwarded
 * to engine_ or made through a pointer with the engine object as its first argument. The pointers
 * taking that object are called without a null check, so load() must have returned true before
 * they are used.
 */
#include "mainapp/src/settings/library_menu_engine.h"

#include "engine/core/app/MV2_Engine.h"

#include <array>

namespace mv2::mainapp {

namespace {

// The engine class's members by their exported (mangled) names.
constexpr const char* kWritePersonal = "_ZN7MV2Game25WriteRegistryPersonalDataEb";
// In these names the number is the length of the identifier after it (WriteRegistryGameData has 21
// letters) and the tail encodes the parameters: b for bool, v for none, PKc for const char*. The
// return type is not encoded, so the pointer types in the class have to match it by hand.
constexpr const char* kWriteGame = "_ZN7MV2Game21WriteRegistryGameDataEb";
constexpr const char* kWriteEquipment = "_ZN7MV2Game26WriteRegistryEquipmentDataEb";
constexpr const char* kWriteCourse = "_ZN7MV2Game23WriteRegistryCourseDataEb";
constexpr const char* kReadCharacters = "_ZN7MV2Game25ReadRegistryCharacterDataEv";
constexpr const char* kDeleteProfile = "_ZN7MV2Game17DeleteUserProfileEPKc";
constexpr const char* kReadDescription = "_ZN7MV2Game23ReadCourseDescriptionOfEP17_CourseDataStructii";
constexpr const char* kFreeDescription = "_ZN7MV2Game23FreeCourseDescriptionOfEP17_CourseDataStruct";
// A plain C name, which carries no parameter types; this function takes no engine object.
constexpr const char* kSoundDevices = "MV2EngineGetSoundDevices";

}  // namespace

bool LibraryMenuEngine::load() {
    if (!engine_.loaded()) return false;
    // The names are handed over together, so one missing function fails the load before a pointer
    // has been set.
    if (!library_.open(engine_.path(), {kWritePersonal, kWriteGame, kWriteEquipment, kWriteCourse, kReadCharacters,
                                        kDeleteProfile, kReadDescription, kFreeDescription, kSoundDevices}))
        return false;
    // decltype takes the signature from the member, so it is written once, in the class. A member
    // function can be called this way because its object travels as a hidden first argument.
    writePersonal_ = library_.function<decltype(writePersonal_)>(kWritePersonal);
    writeGame_ = library_.function<decltype(writeGame_)>(kWriteGame);
    writeEquipment_ = library_.function<decltype(writeEquipment_)>(kWriteEquipment);
    writeCourse_ = library_.function<decltype(writeCourse_)>(kWriteCourse);
    readCharacters_ = library_.function<decltype(readCharacters_)>(kReadCharacters);
    deleteProfile_ = library_.function<decltype(deleteProfile_)>(kDeleteProfile);
    readDescription_ = library_.function<decltype(readDescription_)>(kReadDescription);
    freeDescription_ = library_.function<decltype(freeDescription_)>(kFreeDescription);
    soundDevices_ = library_.function<decltype(soundDevices_)>(kSoundDevices);
    return true;
}

// The program's binding makes the engine object for a reader, as the engine's own
// callers find it; every other call needs the object and does nothing without it.
void LibraryMenuEngine::ReadRegistryGlobalData(int sport) { engine_.ReadRegistryGlobalData(sport); }
// The flag is dropped because the binding's writer takes no argument.
void LibraryMenuEngine::WriteRegistryGlobalData(bool) { engine_.WriteRegistryGlobalData(); }
void LibraryMenuEngine::ReadRegistryPersonalData(int) { engine_.ReadRegistryPersonalData(); }
void LibraryMenuEngine::WriteRegistryPersonalData(bool all) {
    if (MV2Game* engine = game()) writePersonal_(engine, all);
}
void LibraryMenuEngine::ReadRegistryGameData() { engine_.ReadRegistryGameData(); }
void LibraryMenuEngine::WriteRegistryGameData(bool all) {
    if (MV2Game* engine = game()) writeGame_(engine, all);
}
void LibraryMenuEngine::ReadRegistryEquipmentData() { engine_.ReadRegistryEquipmentData(); }
void LibraryMenuEngine::WriteRegistryEquipmentData(bool all) {
    if (MV2Game* engine = game()) writeEquipment_(engine, all);
}
void LibraryMenuEngine::ReadRegistryCourseData(_CourseDataStruct* record) { engine_.ReadRegistryCourseData(record); }
void LibraryMenuEngine::WriteRegistryCourseData(bool all) {
    if (MV2Game* engine = game()) writeCourse_(engine, all);
}
void LibraryMenuEngine::ReadRegistryCharacterData() {
    if (MV2Game* engine = game()) readCharacters_(engine);
}
void LibraryMenuEngine::DeleteUserProfile(const char* name) {
    if (MV2Game* engine = game()) deleteProfile_(engine, name);
}
bool LibraryMenuEngine::ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) {
    MV2Game* engine = game();
    // False also stands for a missing engine object, so a caller cannot tell that from a course
    // without its files.
    return engine && readDescription_(engine, record, sport, courseIndex);
}
void LibraryMenuEngine::FreeCourseDescription(_CourseDataStruct* record) {
    if (MV2Game* engine = game()) freeDescription_(engine, record);
}

std::vector<std::string> LibraryMenuEngine::SoundDeviceNames() {
    std::vector<std::string> names;
    // The pointer is tested instead of game(), so the list works without an engine object and is
    // empty before load().
    if (!soundDevices_) return names;
    // The engine's list: room for the most devices it lists, each description a buffer of its size.
    std::array<std::array<char, kMV2SoundDeviceTextSize>, kMV2MostSoundDevices> buffers{};
    std::array<char*, kMV2MostSoundDevices> list{};
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = buffers[i].data();
    const int count = soundDevices_(list.data());
    // The count is bounded by the buffers: a larger one is cut to the list's size, and zero or a
    // negative one gives no names.
    for (int i = 0; i < count && i < kMV2MostSoundDevices; ++i) names.emplace_back(buffers[std::size_t(i)].data());
    return names;
}

}  // namespace mv2::mainapp
