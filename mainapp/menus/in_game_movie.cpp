/*
 * Draws an in-game item as one borderless window that fills its frame, with its buttons stacked
 * over the full width. A click goes through the item to the session as a request, and calls from
 * the program are answered through the same session.
 */
#include "mainapp/menus/in_game_movie.h"

#include "mainapp/menus/menu_widgets.h"
#include "mainapp/menus/movie_call.h"

#include <imgui.h>

#include <algorithm>

namespace mv2::menus {

// The session is built from log_ and the item from session_, so the members have to stay declared
// in that order.
InGameMovie::InGameMovie(menuhost::FlashCallSink sink, MenuLog log, std::vector<InGameItem::Button> buttons)
    : log_(LogOrStderr(std::move(log))), session_(std::move(sink), log_), item_(session_, std::move(buttons)) {}

std::string InGameMovie::callFunction(std::string_view invokeXml) { return AnswerMovieCall(invokeXml, session_, log_); }

void InGameMovie::draw(const menuhost::MovieFrame& frame) {
    screen_.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height)));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("##InGameItem", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    screen_.addCurrentWindow();
    const auto& buttons = item_.buttons();
    // An empty list counts as one button, which keeps the divisions below away from zero. Two
    // buttons in a frame 120 high give a font scale of 120 / (2 * 30) = 2.
    const float count = static_cast<float>(std::max<size_t>(buttons.size(), 1));
    // The item grows with the window; its text grows with it.
    ImGui::SetWindowFontScale(std::clamp(static_cast<float>(frame.height) / (count * 30.0f), 1.0f, 3.0f));
    // Gaps lie between buttons, hence count - 1: with 110 available, a spacing of 10 and two
    // buttons, each is (110 - 10) / 2 = 50 high.
    const float height = (ImGui::GetContentRegionAvail().y - ImGui::GetStyle().ItemSpacing.y * (count - 1)) / count;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (ImGui::Button(buttons[i].label, ImVec2(-1, height))) item_.press(i);
        screen_.addLastItem(buttons[i].label);
    }
    ImGui::End();
}

}  // namespace mv2::menus
