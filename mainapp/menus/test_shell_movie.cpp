#include "mainapp/menus/test_shell_movie.h"

#include "mainapp/menus/main_menu_view.h"
#include "mainapp/menus/page_ids.h"
#include "platform/menuhost/external_interface.h"

#include <imgui.h>

#include <cstdio>

namespace mv2::menus {

namespace {

const std::string kFailed = "<string>failed</string>";
const std::string kNone = "<null/>";

}  // namespace

TestShellMovie::TestShellMovie(menuhost::FlashCallSink sink, MenuLog log)
    : log_(log ? std::move(log) : MenuLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })),
      session_(std::move(sink), log_),
      splash_(session_),
      mainMenu_(session_),
      loading_(session_) {}

std::string TestShellMovie::callFunction(std::string_view invokeXml) {
    const auto call = menuhost::ReadRequest(invokeXml);
    if (!call) {
        log_("Menus: a call from the program is no invoke: " + std::string(invokeXml.substr(0, 200)));
        return kFailed;
    }
    if (call->name != "sendToActionScript") {
        log_("Menus: the main movie has no function \"" + call->name + "\"");
        return kFailed;
    }
    if (call->arguments.empty() || !call->arguments[0].isText()) {
        log_("Menus: sendToActionScript without a text");
        return kFailed;
    }
    return session_.applyMessage(call->arguments[0].getString()) ? kNone : kFailed;
}

void TestShellMovie::draw(const menuhost::MovieFrame& frame) {
    screen_.clear();
    MenuDrawer drawer(screen_);
    // While the program's message box waits, the page under it takes no input.
    const bool boxShown = session_.messageBox() != nullptr;
    if (boxShown) ImGui::BeginDisabled();
    drawPage(drawer, frame);
    if (boxShown) ImGui::EndDisabled();
    DrawMessageBox(session_, drawer, frame);
    // The movie has loaded and shown its first page: the program may send its settings.
    session_.boot();
}

void TestShellMovie::drawPage(MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    const std::string& page = session_.page();
    if (page == kSplashPage) {
        DrawSplashPage(splash_, draw, frame);
    } else if (page == kLoadingCoursePage) {
        DrawLoadingPage(loading_, draw, frame);
    } else {
        DrawMainMenu(mainMenu_, draw, frame);
    }
}

}  // namespace mv2::menus
