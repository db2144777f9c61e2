#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::menuhost {

// Where a movie draws this frame, in the control's own pixels (0,0 is its top left).
struct MovieFrame {
    int width = 0;
    int height = 0;
    double seconds = 0;  // time since the movie was loaded, for its animations
};

// A menu movie: one set of pages drawn with Dear ImGui over the 3D view. The program
// and the movie speak only ExternalInterface XML (external_interface.h), as they
// would to a Flash movie:
//  - the program calls a movie function (`callFunction`, e.g. "sendToActionScript"
//    with one string argument holding a dataUpdate) and gets the result as one
//    value's XML ("<string>failed</string>" counts as failure);
//  - the movie calls the program through its `FlashCallSink` with an <invoke> text
//    (e.g. "sendToExternal" with one string argument holding a requestAction).
// The control that hosts a movie owns the ImGui context the movie draws into; the
// movie draws with the current context, inside the frame it is given.
class MenuMovie {
public:
    virtual ~MenuMovie() = default;

    // A call from the program; returns the result value's XML (<null/> when none).
    virtual std::string callFunction(std::string_view invokeXml) = 0;
    // Draws the movie into the current ImGui frame.
    virtual void draw(const MovieFrame& frame) = 0;
    // True when the point (control pixels) lies on something the movie reacts to;
    // the host's hit test for the pointer-over-menu question.
    virtual bool isPointOver(int x, int y) const = 0;
};

// The program's side of a FlashCall: takes an <invoke> text, returns the result value's XML.
using FlashCallSink = std::function<std::string(std::string_view invokeXml)>;
using MovieFactory = std::function<std::unique_ptr<MenuMovie>(FlashCallSink sink)>;

// The movies the program ships, by file name ("TestShell.swf" and the in-game items'
// files). A control's load looks its file name up here instead of a file on disk.
class MovieLibrary {
public:
    void add(std::string fileName, MovieFactory factory) { factories_[std::move(fileName)] = std::move(factory); }
    bool has(std::string_view fileName) const { return factories_.find(fileName) != factories_.end(); }
    // Null when no movie of that name exists.
    std::unique_ptr<MenuMovie> create(std::string_view fileName, FlashCallSink sink) const {
        auto it = factories_.find(fileName);
        return it == factories_.end() ? nullptr : it->second(std::move(sink));
    }

private:
    std::map<std::string, MovieFactory, std::less<>> factories_;
};

}  // namespace mv2::menuhost
