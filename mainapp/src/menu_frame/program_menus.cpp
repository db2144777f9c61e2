/*
 * Builds the menus' parts, connects them and lends them to the menu frame. The constructor only
 * wires: load() then binds the engine functions and the race session, and MenusStarted() fills in
 * what depends on running menus. The parts refer to one another by reference or pointer, so they
 * live and end together in one ProgramMenus.
 */
#include "mainapp/src/menu_frame/program_menus.h"

#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_interface.h"
#include "mainapp/src/online/online_session_manager.h"

namespace mv2::mainapp {

namespace {

LiveRacingJoin::Setup joinSetup(MenuSettingsContext& context, MenuSettings& settings, JoinSession& session,
                                MenuInterface& menus) {
    LiveRacingJoin::Setup s;
    s.context = &context;
    s.settings = &settings;
    s.session = &session;
    s.menus = &menus;
    // The manager is looked up at each call, and when there is none the usage is not tracked.
    s.trackUsage = [] {
        if (OnlineSessionManager* online = OnlineSessionManager::Instance()) online->TrackUsage();
    };
    return s;
}

AfterRideSave::Setup saveSetup(MainProgram& program, MenuEngine& engine, MenuShell& shell, SettingsLists& lists) {
    AfterRideSave::Setup s;
    s.engine = &engine;
    s.shell = &shell;
    s.lists = &lists;
    // Reads the title when the save asks for it, so a title changed after construction is still
    // picked up.
    s.windowTitle = [&program] { return program.skeleton().title; };
    s.sport = MainProgram::kBuildSport;
    return s;
}

}  // namespace

// Members are built in the order the header declares them, whatever this list says. Moving a
// declaration could hand a constructor a part that is not built yet, such as equipment to context
// or race to join.
ProgramMenus::ProgramMenus(MainProgram& program, MenuInterface& menus)
    : engine(program.engine()),
      shell(program, menus),
      context(engine, shell, equipment),
      lists(context),
      updates(context, lists),
      settings(context, lists),
      dispatcher(context, lists, updates, settings),
      race(program.engineInterface()),
      join(joinSetup(context, settings, race, menus)),
      save(saveSetup(program, engine, shell, lists)),
      program_(program) {
    context.buildSport = MainProgram::kBuildSport;
    context.online = &online;
    // Both callbacks ask join for its table each time they run, and they capture this, so the
    // object must stay where it was built.
    shell.SetStagingPlayers([this] { return join.players(); });
    race.SetPlayerTable([this] { return join.players(); });
}

// Stops at the first failure, so the race session is not tried without the engine functions; the
// prefix in error_ tells which failed.
bool ProgramMenus::load() {
    if (!engine.load()) {
        error_ = "the menus' engine functions: " + engine.error();
        return false;
    }
    if (!race.load()) {
        error_ = "the race session: " + race.error();
        return false;
    }
    return true;
}

void ProgramMenus::MenusStarted() {
    context.versionText = program_.state().versionText;
    settings.ApplyCourseRecords();
}

// The frame gets bare pointers to members, so this object must outlive it.
void ProgramMenus::AddTo(MenuFrame::Setup& frame) {
    frame.engine = &engine;
    frame.shell = &shell;
    frame.settings = &settings;
    frame.lists = &lists;
    frame.dispatcher = &dispatcher;
    frame.join = &join;
    frame.save = &save;
}

}  // namespace mv2::mainapp
