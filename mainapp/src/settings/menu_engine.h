#pragma once

#include <string>
#include <vector>

class MV2Game;
struct _CourseDataStruct;

namespace mv2::mainapp {

// What the menus' settings code asks of the engine: its engine object, whose
// records the menus read and change in place, and the record readers and writers
// and course readers, which only the engine may run (its registry layout, its
// profile and course keys). The program's build reaches them through the engine
// library; tests through an engine linked in.
class MenuEngine {
public:
    virtual ~MenuEngine() = default;

    // The engine object, or null while there is none (nothing is made for the call).
    virtual MV2Game* game() const = 0;

    virtual void ReadRegistryGlobalData(int sport) = 0;
    virtual void WriteRegistryGlobalData(bool all) = 0;
    virtual void ReadRegistryPersonalData(int flag) = 0;
    virtual void WriteRegistryPersonalData(bool all) = 0;
    virtual void ReadRegistryGameData() = 0;
    virtual void WriteRegistryGameData(bool all) = 0;
    virtual void ReadRegistryEquipmentData() = 0;
    virtual void WriteRegistryEquipmentData(bool all) = 0;
    // Into `record`, or the engine's current course record when null.
    virtual void ReadRegistryCourseData(_CourseDataStruct* record) = 0;
    virtual void WriteRegistryCourseData(bool all) = 0;
    virtual void ReadRegistryCharacterData() = 0;
    virtual void DeleteUserProfile(const char* name) = 0;

    // The course's display name and its section of Courses.txt into the record;
    // false when one of its files is not named.
    virtual bool ReadCourseDescription(_CourseDataStruct* record, int sport, int courseIndex) = 0;
    virtual void FreeCourseDescription(_CourseDataStruct* record) = 0;

    // The engine's sound devices by name, at most eight.
    virtual std::vector<std::string> SoundDeviceNames() = 0;
};

}  // namespace mv2::mainapp
