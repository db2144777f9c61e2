#pragma once

#include "platform/menuhost/menu_movie.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::menuhost::testing {

// A small menu movie for tests: its left half is filled with `colour`, a button
// "Go" at (20, 20), 100 x 40, sends `request` through "sendToExternal" when
// clicked, and an optional 10 x 10 box stands at (boxX, 200). It records the
// program's calls and the arrow keys it saw, and answers each call with `answer`.
struct TestMovieScript {
    uint32_t colour = 0xFF0000FFu;  // ImGui's ABGR: opaque red
    std::string request = "<requestAction id=\"raceNow\"/>";
    std::string answer = "<null/>";
    int boxX = -1;
    std::vector<std::string> calls;    // the invoke texts the program sent
    std::vector<std::string> answers;  // what the program answered the movie's calls
    int upKeys = 0, downKeys = 0;
    int draws = 0;
    double seconds = 0;  // the movie's time at its last draw
    // Set by the movie: to send a call text of the test's own.
    FlashCallSink sink;
};

// The movies of a library, all on one script.
MovieFactory TestMovieFactory(TestMovieScript& script);

}  // namespace mv2::menuhost::testing
