/*
 * Builds the message box text and decides, from the last progress value sent, what the menus are
 * told on each frame of a ride's loading.
 */
#include "mainapp/src/interface/menu_messages.h"

#include "mainapp/src/interface/data_update_writer.h"

namespace mv2::mainapp {

namespace {
constexpr int kLoadingDone = 100;
}

std::string MessageBoxUpdate(const std::string& message, int iconCode, const std::string& title) {
    const char* icon = iconCode == 16 ? "error" : iconCode == 48 ? "warning" : iconCode == 64 ? "info" : "";
    return std::string("<dataUpdate id='messageBox' iconID=\"") + icon + "\" title=\"" + EscapeXml(title) +
           "\" >\n<message>\n" + EscapeXml(message) + "\n</message>\n</dataUpdate>";
}

LoadingProgressRelay::Step LoadingProgressRelay::next(int progress) {
    Step step;
    // Progress 0, 40, 40, 101 sends only 40; the 101 then stops the menus' time and leaves
    // lastSent_ at 40.
    if (lastSent_ != 0 && progress > kLoadingDone) {
        step.menusAdvance = false;
        return step;
    }
    if (progress != lastSent_) {
        lastSent_ = progress;
        step.update = FormatIntDataUpdate("loadingCourseProgress", progress);
    }
    return step;
}

}  // namespace mv2::mainapp
