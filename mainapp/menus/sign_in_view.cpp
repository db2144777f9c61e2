// The sign-in page, drawn.
#include "mainapp/menus/sign_in_view.h"

#include <imgui.h>

namespace mv2::menus {

void DrawSignInPage(SignInPage& page, MenuDrawer& draw, const menuhost::MovieFrame& frame) {
    draw.beginPage(frame, "Trelvan Sign In");
    std::string edited;
    if (draw.editText("E-mail address", page.emailAddress(), edited)) page.setEmailAddress(edited);
    if (draw.editText("Password", page.password(), edited, true)) page.setPassword(edited);
    std::vector<std::string> labels;
    // Built in list order, so the drawer's pick serves directly as the profile index.
    for (const ListEntry& profile : page.profiles()) labels.push_back(profile.label);
    const int chosen = draw.choice("Profile", labels, page.currentProfile());
    if (chosen >= 0) page.chooseProfile(chosen);
    // Follows the status the program sends, so the button turns into Sign Out when the program
    // reports success, not when the rider clicks.
    if (page.signedIn()) {
        draw.text("Signed in.");
        if (draw.button("Sign Out")) page.signOut();
    } else if (draw.button("Sign In")) {
        // The result is not needed here: a refused sign-in sends nothing and the page stays as it
        // is.
        page.signIn();
    }
    // Wraps the message 20 pixels before the right edge, at 940 for a frame 960 wide. The pop must
    // follow, or the wrapping would reach the widgets after it.
    ImGui::PushTextWrapPos(static_cast<float>(frame.width) - 20);
    draw.text(page.errorMessage());
    ImGui::PopTextWrapPos();
    if (draw.button("Close")) page.close();
    draw.endPage();
}

}  // namespace mv2::menus
