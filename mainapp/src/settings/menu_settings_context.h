#pragma once

#include "mainapp/src/settings/course_tables.h"

#include <string>

struct _GameStruct;
struct _CourseDataStruct;

namespace mv2::mainapp {

class EquipmentCatalog;
class MenuEngine;
class MenuOnline;
class MenuShell;
class VideoModeList;

// Everything the menus' settings code works on: the engine with its records, the
// program around the menus, the equipment library's lists and the menus' own
// copies of the course settings. One per menu start; user-interface thread only.
struct MenuSettingsContext {
    MenuSettingsContext(MenuEngine& engineSeam, MenuShell& shellSeam, EquipmentCatalog& catalog)
        : engine(engineSeam), shell(shellSeam), equipment(catalog) {}

    MenuEngine& engine;
    MenuShell& shell;
    EquipmentCatalog& equipment;
    // The rendering engine's adapters and modes; null while it has none.
    VideoModeList* videoModes = nullptr;
    // The online-session manager; null while there is none.
    MenuOnline* online = nullptr;
    // The program's version text (the render window's).
    std::string versionText;
    // The program is built for one sport (the rowing edition's: 2).
    int buildSport = 2;
    FrontEndCourseTables tables{};

    // The engine's game record, or null.
    _GameStruct* gameRecord() const;
    // The selected course (the game record's selected course index); -1 without a game record.
    int selectedCourse() const;
    // The menus' copy of the selected course; null when that index names no course.
    FrontEndCourse* selectedCopy();
    FrontEndCourse* copyOf(int courseIndex);
    // The courses of the build sport: the leading names of the engine's course name
    // table, at most 32; 0 without an engine object.
    int courseCount() const;
};

}  // namespace mv2::mainapp
