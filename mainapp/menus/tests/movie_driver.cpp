/*
 * Hosts one movie without a window or renderer. The constructor prepares an ImGui context and
 * creates the movie with a sink that records its requests; frames then draws it in steps of a
 * sixtieth of a second. Pointer and key input is written into ImGui's IO and takes effect in the
 * frames that follow, so click and pressKey run those frames themselves.
 */
#include "mainapp/menus/tests/movie_driver.h"

#include "mainapp/menus/menu_movies.h"
#include "platform/menuhost/external_interface.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace mv2::menus {

MovieDriver::MovieDriver(std::string_view file, int width, int height) : width_(width), height_(height) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its settings file, so no window state passes from one
    // test run to another.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int atlasWidth = 0, atlasHeight = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before the first frame. The
    // pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    // Maps each ImGui key to its own number, so pressKey can use an ImGuiKey value directly as the
    // index into KeysDown.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;

    menuhost::MovieLibrary library;
    AddMenuMovies(library, [this](const std::string& line) { log.push_back(line); });
    // Captures this, as the log callback does, so the driver must stay where it is for as long as
    // the movie lives.
    auto sink = [this](std::string_view invoke) -> std::string {
        const auto call = menuhost::ReadRequest(invoke);
        EXPECT_TRUE(call && call->name == "sendToExternal" && call->arguments.size() == 1 &&
                    call->arguments[0].isText())
            << "a movie calls sendToExternal with one text: " << invoke;
        if (call && !call->arguments.empty()) requests.push_back(call->arguments[0].getString());
        return "<null/>";
    };
    auto made = library.create(file, sink);
    // Leaves movie_ null both when the library made nothing and when the movie is not a
    // ScreenMovie; the next line reports either.
    movie_.reset(dynamic_cast<ScreenMovie*>(made.release()));
    EXPECT_TRUE(movie_) << "no movie " << file;
}

MovieDriver::~MovieDriver() {
    // The movie goes first, while the ImGui context still exists.
    movie_.reset();
    ImGui::DestroyContext(context_);
}

void MovieDriver::frames(int count) {
    // Another driver may have made its own context current since the last frame.
    ImGui::SetCurrentContext(context_);
    for (int i = 0; i < count; ++i) {
        ImGui::NewFrame();
        movie_->draw({width_, height_, seconds_});
        ImGui::Render();
        seconds_ += 1.0 / 60.0;
        ImGuiIO& io = ImGui::GetIO();
        // A key is down for one frame only. The mouse button is left alone, since click holds it
        // across frames itself.
        for (bool& down : io.KeysDown) down = false;
    }
}

std::string MovieDriver::send(std::string_view dataUpdates) {
    return movie_->callFunction(
        menuhost::WriteInvoke("sendToActionScript", {menuhost::FlashValue(std::string(dataUpdates))}));
}

bool MovieDriver::click(std::string_view widget) {
    // The area belongs to the last frame drawn. Its centre is taken before frames runs, because
    // drawing clears the screen map.
    const ScreenMap::Area* area = movie_->screen().find(widget);
    if (!area) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((area->x0 + area->x1) / 2, (area->y0 + area->y1) / 2);
    // Hover, press and release each get a frame of their own, as ImGui buttons react to a release
    // over the widget they were pressed on. True means the widget was found, not that it sent
    // anything.
    frames();
    io.MouseDown[0] = true;
    frames();
    io.MouseDown[0] = false;
    frames();
    return true;
}

void MovieDriver::pressKey(int imguiKey) {
    ImGui::GetIO().KeysDown[imguiKey] = true;
    frames();
}

std::vector<std::string> MovieDriver::takeRequests() {
    std::vector<std::string> taken;
    taken.swap(requests);
    return taken;
}

}  // namespace mv2::menus
