/*
 * Runs the main movie: text from the program goes through callFunction into the session, and each
 * draw shows the page the session names. The page objects and the voice settings are built on that
 * one session, so a value received once is seen by the pages that read it. A draw clears the
 * screen map, draws the page, then the message box over it, and last tells the session that the
 * movie is up.
 */
#include "mainapp/menus/test_shell_movie.h"

#include "mainapp/menus/course_view.h"
#include "mainapp/menus/equipment_view.h"
#include "mainapp/menus/live_racing_view.h"
#include "mainapp/menus/main_menu_view.h"
#include "mainapp/menus/movie_call.h"
#include "mainapp/menus/page_ids.h"
#include "mainapp/menus/profile_view.h"
#include "mainapp/menus/rider_view.h"
#include "mainapp/menus/settings_view.h"
#include "mainapp/menus/sign_in_view.h"

#include <imgui.h>

namespace mv2::menus {

// Members are built in the order the class declares them. The log comes first, since the session
// takes the stored log_ and not the moved-from parameter. The session comes before the pages that
// take it, and voice_ before the two pages that share it. Keep that order when adding a page.
TestShellMovie::TestShellMovie(menuhost::FlashCallSink sink, MenuLog log)
    : log_(LogOrStderr(std::move(log))),
      session_(std::move(sink), log_),
      drawer_(screen_),
      splash_(session_),
      mainMenu_(session_),
      loading_(session_),
      course_(session_),
      rider_(session_),
      pacers_(session_),
      equipment_(session_),
      settings_(session_),
      profiles_(session_),
      signIn_(session_),
      voice_(session_),
      liveRacing_(session_, voice_),
      staging_(session_, voice_) {}

std::string TestShellMovie::callFunction(std::string_view invokeXml) {
    return AnswerMovieCall(invokeXml, session_, log_);
}

void TestShellMovie::draw(const menuhost::MovieFrame& frame) {
    screen_.clear();
    // While the program's message box waits, the page under it takes no input.
    const bool boxShown = session_.messageBox() != nullptr;
    // The state was read once into boxShown, so begin and end stay paired even if drawing the page
    // changes the message box. The box itself is drawn after the end and therefore takes input.
    if (boxShown) ImGui::BeginDisabled();
    drawPage(frame);
    if (boxShown) ImGui::EndDisabled();
    DrawMessageBox(session_, drawer_, frame);
    // The movie has loaded and shown its first page: the program may send its settings.
    session_.boot();
}

void TestShellMovie::drawPage(const menuhost::MovieFrame& frame) {
    // A reference into the session: a button on the page may navigate while it is drawn. Each
    // match returns right after its draw call, so the name is not compared again and one page is
    // drawn per frame.
    const std::string& page = session_.page();
    if (page == kSplashPage) return DrawSplashPage(splash_, drawer_, frame);
    if (page == kLoadingCoursePage) return DrawLoadingPage(loading_, drawer_, frame);
    if (page == kCoursePage) return DrawCoursePage(course_, drawer_, frame);
    if (page == kRiderPage) return DrawRiderPage(rider_, drawer_, frame);
    if (page == kPacerPage) return DrawPacerPage(pacers_, drawer_, frame);
    if (page == kEquipmentPage) return DrawEquipmentPage(equipment_, drawer_, frame);
    if (page == kSettingsPage) return DrawSettingsPage(settings_, drawer_, frame);
    if (page == kProfilePage) return DrawProfilePage(profiles_, drawer_, frame);
    if (page == kSignInPage) return DrawSignInPage(signIn_, drawer_, frame);
    if (page == kLiveRacingPage) return DrawLiveRacingPage(liveRacing_, voice_, drawer_, frame);
    if (page == kStagingPage) return DrawStagingPage(staging_, drawer_, frame);
    // Also catches a page name that none of the tests above know, so an unknown name shows the
    // main menu and not an empty screen.
    DrawMainMenu(mainMenu_, drawer_, frame);
}

}  // namespace mv2::menus
