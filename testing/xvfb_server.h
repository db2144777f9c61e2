#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::testing {

// A real X display for a test: an Xvfb server on a free display number, started
// by the test and stopped with it, and what its screen shows.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one screen of that size; false (with the reason) where it
    // cannot. Waits at most 10 s for the server to take clients.
    bool start(std::string& why, int width = 1024, int height = 768);
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // The screen's pixels inside a rectangle, RGB rows from the top; empty when the
    // display cannot be read.
    std::vector<uint8_t> screenshot(int x, int y, int width, int height) const;
    // True while a top-level window whose title starts with `title` is mapped.
    bool hasViewableWindow(const std::string& title) const;
    // Asks that window to close, as its close box does; false when there is none.
    bool closeWindow(const std::string& title) const;

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace mv2::testing
