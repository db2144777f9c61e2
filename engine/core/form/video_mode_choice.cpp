/*
 * A stored mode code is turned into a mode text, and the text into a size. ChooseVideoMode first
 * repairs the code, then looks up the text, and lets the text alone decide between window and full
 * screen. FullScreenSize is called only for a full-screen text.
 */
#include "engine/core/form/video_mode_choice.h"

#include <cstdlib>

namespace mv2::core {

void FullScreenSize(const std::string& text, int& width, int& height) {
    constexpr std::size_t kDepthPrefix = 6;
    // atoi skips leading blanks, so "  800 x  600" after "32bit:" gives 800.
    width = text.size() > kDepthPrefix ? std::atoi(text.c_str() + kDepthPrefix) : 0;
    const std::size_t x = text.find('x');
    height = x != std::string::npos && x + 2 < text.size() ? std::atoi(text.c_str() + x + 2) : 0;
}

VideoModeChoice ChooseVideoMode(int& screenRes, int& uiVideoMode, bool usableAdaptersExist, const ModeListOf& modesOf,
                                bool sixteenBitWindowed) {
    if (screenRes < 0) screenRes = 0;
    VideoModeChoice choice;
    if (screenRes % 100 != 0 && usableAdaptersExist) {
        if (const std::vector<std::string>* modes = modesOf(screenRes / 100)) {
            if (static_cast<std::size_t>(screenRes % 100) >= modes->size()) screenRes = screenRes < 100 ? 0 : 100;
            const std::size_t index = static_cast<std::size_t>(screenRes % 100);
            if (index < modes->size()) choice.text = (*modes)[index];
        }
    }
    if (screenRes % 100 == 0 || choice.text.empty()) choice.text = kWindowedModeText;
    if (sixteenBitWindowed && std::atoi(choice.text.c_str()) == 16) choice.text = kWindowedModeText;

    if (choice.text != kWindowedModeText) {
        choice.fullScreen = true;
        FullScreenSize(choice.text, choice.width, choice.height);
    } else if (screenRes % 100 != 0) {
        // A code past its list is already 0 or 100 here and keeps its adapter; only a missing list
        // or a refused 16-bit mode gets this far.
        uiVideoMode = 0;
        screenRes = 0;
    }
    return choice;
}

}  // namespace mv2::core
