#pragma once

#include "mainapp/menus/screen_movie.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace mv2::menus {

// A movie hosted as the program hosts it, headless: its own ImGui context with the
// font atlas built and no renderer; frames, pointer and keys driven by the test.
// The program's side of the calls is recorded: every sendToExternal request's text
// and every log line.
class MovieDriver {
public:
    explicit MovieDriver(std::string_view file = "TestShell.swf", int width = 960, int height = 600);
    ~MovieDriver();

    void frames(int count = 1);
    // Calls "sendToActionScript" with the text, as SendToFlash does; returns the result's XML.
    std::string send(std::string_view dataUpdates);
    // Moves the pointer onto the widget drawn last frame under `widget`, presses and
    // releases the left button over it. False when no such widget was drawn.
    bool click(std::string_view widget);
    void pressKey(int imguiKey);

    template <class Movie>
    Movie& as() {
        return dynamic_cast<Movie&>(*movie_);
    }
    ScreenMovie& movie() { return *movie_; }
    // The requests sent since the last call, and clears them.
    std::vector<std::string> takeRequests();

    std::vector<std::string> requests;
    std::vector<std::string> log;

private:
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<ScreenMovie> movie_;
    int width_, height_;
    double seconds_ = 0;
};

}  // namespace mv2::menus
