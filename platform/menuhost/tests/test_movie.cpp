/*
 * Draws a scripted menu with ImGui. The factory binds each movie it makes to one script, from
 * which the movie takes its settings and into which it writes its counters and records. A click on
 * the button goes out through the sink during draw, and the reply is stored before draw returns.
 */
#include "platform/menuhost/tests/test_movie.h"

#include "platform/menuhost/external_interface.h"

#include <imgui.h>

namespace mv2::menuhost::testing {

namespace {

class TestMovie final : public MenuMovie {
public:
    TestMovie(FlashCallSink sink, TestMovieScript& script) : sink_(std::move(sink)), script_(script) {
        // Copies from the member because the parameter has already been moved from.
        script_.sink = sink_;
    }

    std::string callFunction(std::string_view invokeXml) override {
        script_.calls.emplace_back(invokeXml);
        return script_.answer;
    }

    void draw(const MovieFrame& frame) override {
        ++script_.draws;
        script_.seconds = frame.seconds;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(frame.width), float(frame.height)));
        ImGui::Begin("test movie", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(frame.width / 2.0f, float(frame.height)), script_.colour);
        if (script_.boxX >= 0)
            list->AddRectFilled(ImVec2(float(script_.boxX), 200), ImVec2(script_.boxX + 10.0f, 210), 0xFF00FF00u);
        ImGui::SetCursorPos(ImVec2(20, 20));
        if (ImGui::Button("Go", ImVec2(100, 40))) {
            const FlashArguments arguments = {FlashValue(script_.request, FlashValue::kWideString)};
            script_.answers.push_back(sink_(WriteInvoke("sendToExternal", arguments)));
        }
        // The false turns off key repeat, so a held key counts once.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), false)) ++script_.upKeys;
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), false)) ++script_.downKeys;
        ImGui::End();
    }

    // The rectangle of the Go button: 20 + 100 = 120 and 20 + 40 = 60, with the right and bottom
    // edges outside.
    bool isPointOver(int x, int y) const override { return x >= 20 && x < 120 && y >= 20 && y < 60; }

private:
    FlashCallSink sink_;
    TestMovieScript& script_;
};

}  // namespace

MovieFactory TestMovieFactory(TestMovieScript& script) {
    // The script is captured by reference, so it must outlive the factory and its movies.
    return [&script](FlashCallSink sink) { return std::make_unique<TestMovie>(std::move(sink), script); };
}

}  // namespace mv2::menuhost::testing
