#pragma once

#include "mainapp/src/menu_frame/after_ride_save.h"
#include "mainapp/src/menu_frame/library_race_session.h"
#include "mainapp/src/menu_frame/live_racing_join.h"
#include "mainapp/src/menu_frame/menu_frame.h"
#include "mainapp/src/menu_frame/program_menu_shell.h"
#include "mainapp/src/online/session_menu_online.h"
#include "mainapp/src/settings/equipment_catalog.h"
#include "mainapp/src/settings/library_menu_engine.h"
#include "mainapp/src/settings/menu_settings_context.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/settings_updates.h"

#include <string>

namespace mv2::mainapp {

class MainProgram;
class MenuInterface;

// The menus' code in the program: the settings pages' lists, changes, pushes and
// requests on the engine library's records and the equipment library's lists, the
// program as the menus' shell, the live-racing join steps on the engine's race
// session and the save of a finished ride. The menu pages hand every message they
// send to the dispatcher.
class ProgramMenus {
public:
    ProgramMenus(MainProgram& program, MenuInterface& menus);
    ProgramMenus(const ProgramMenus&) = delete;
    ProgramMenus& operator=(const ProgramMenus&) = delete;

    // Binds what the menus need of the engine library; false, with error(), when
    // the library lacks it.
    bool load();
    const std::string& error() const { return error_; }

    // The menus have started: their copies of the course settings are read.
    void MenusStarted();
    // The menu frame's parts that are the menus' (host, menus, clock and online step are the caller's).
    void AddTo(MenuFrame::Setup& frame);

    LibraryMenuEngine engine;
    ErgolinkCatalog equipment;
    ProgramMenuShell shell;
    SessionMenuOnline online;
    MenuSettingsContext context;
    SettingsLists lists;
    SettingsUpdates updates;
    MenuSettings settings;
    RequestDispatcher dispatcher;
    LibraryRaceSession race;
    LiveRacingJoin join;
    AfterRideSave save;

private:
    MainProgram& program_;
    std::string error_;
};

}  // namespace mv2::mainapp
