// The splash page, the main menu, the loading page and the message box, drawn.
#include "mainapp/menus/main_menu_view.h"

#include <imgui.h>

namespace mv2::menus {

void DrawSplashPage(SplashPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Movantris 2 KT");
    draw.text(page.canContinue() ? "Ready." : "Starting...");
    // Passing false ignores key repeat, so holding Enter down counts as one press.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    // Enter bypasses the button, so it needs its own canContinue() test; button() already returns
    // false while disabled.
    if (draw.button("Continue", page.canContinue()) || (enter && page.canContinue())) page.continueToMainMenu();
    draw.endPage();
}

void DrawMainMenu(MainMenuPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Main Menu");
    if (page.signedIn()) {
        draw.text("Signed in as:");
        ImGui::SameLine();
        draw.text(page.onlineName());
    }
    for (const MainMenuPage::Entry& entry : MainMenuPage::entries()) {
        const std::string label = page.label(entry);
        ImGui::PushID(static_cast<int>(entry.choice));
        const bool pressed = ImGui::Button(label.c_str(), ImVec2(220, 0));
        ImGui::PopID();
        // Recorded under the fixed entry.label, not the shown one, so the sign-in area keeps its
        // id while the button reads "Sign Out". It must come before the next item, because it
        // reads the rectangle of the last one.
        draw.screen().addLastItem(entry.label);
        // The choice may change the session's page at once, but this page is still drawn to its
        // end, which keeps beginPage() and endPage() paired.
        if (pressed) page.choose(entry.choice);
    }
    ImGui::Separator();
    draw.text(page.versionText());
    draw.text(page.creditsText());
    draw.endPage();
}

void DrawLoadingPage(const LoadingPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Loading");
    draw.text(page.statusText());
    // A width of -1 stretches the bar to the right edge; a height of 0 takes the default.
    ImGui::ProgressBar(page.progress(), ImVec2(-1, 0));
    draw.endPage();
}

// Draws the box at the front of the queue; the next one appears on a later call, once this one is
// closed.
void DrawMessageBox(MenuSession& session, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    const MenuMessageBox* box = session.messageBox();
    if (!box) return;
    // The box is centred: in a frame 960 wide it starts at 192 and is 576 wide, leaving 192 on the
    // right.
    const float width = static_cast<float>(frame.width) * 0.6f;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(frame.width) * 0.2f, static_cast<float>(frame.height) * 0.3f));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // Focus is taken at each draw, which keeps the box in front of the page window.
    ImGui::SetNextWindowFocus();
    ImGui::Begin("##messageBox", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize);
    draw.scaleText();
    draw.screen().addCurrentWindow();
    // Other icons, "info" among them, get no extra heading.
    const char* kind = box->icon == "error" ? "Error" : box->icon == "warning" ? "Warning" : "";
    if (*kind) draw.heading(kind);
    draw.heading(box->title);
    ImGui::PushTextWrapPos(width - 16);
    draw.text(box->message);
    ImGui::PopTextWrapPos();
    const bool ok = draw.button("OK");
    ImGui::End();
    // Closing removes the queue element that box points to, so this must follow the last use of
    // box.
    if (ok) session.closeMessageBox();
}

}  // namespace mv2::menus
