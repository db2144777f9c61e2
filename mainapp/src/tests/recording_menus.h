/*
 * Stands in for the real menus in tests and draws nothing. Starts, stops, loading pages and
 * surface releases go as text into one list that the test owns, so their order can be checked,
 * also against other entries in that list. Data updates, requests and mouse input go to vectors of
 * their own.
 */
#pragma once

#include "mainapp/src/menu_interface.h"

#include <string>
#include <vector>

namespace mv2::mainapp::testing {

// Menus that only record what the shell asks of them (the frame's steps and the
// input are counted, not listed).
class RecordingMenus : public MenuInterface {
public:
    // Keeps a reference, so the list must outlive this object.
    explicit RecordingMenus(std::vector<std::string>& calls) : calls_(calls) {}

    bool Start() override {
        calls_.push_back("menus.Start");
        // With startResult set to false the call is still listed, but it fails and IsStarted()
        // stays false.
        return started_ = startResult;
    }
    void Stop() override {
        calls_.push_back("menus.Stop");
        started_ = false;
    }
    bool IsStarted() const override { return started_; }
    void Update() override { ++updates; }
    void RenderControls() override { ++renders; }
    void ShowLoadingPage(int loading) override { calls_.push_back("ShowLoadingPage(" + std::to_string(loading) + ")"); }
    void SetUIFrozen(bool) override {}
    bool LayoutInGameItems(int width, int height) override {
        // Only the last size is kept.
        layoutWidth = width;
        layoutHeight = height;
        return true;
    }
    void ReleaseControlSurfaces() override { calls_.push_back("menus.ReleaseControlSurfaces"); }
    void SendDataUpdate(const std::string& xml) override { updatesSent.push_back(xml); }
    void InjectRequest(const std::string& xml) override { requests.push_back(xml); }
    void InjectMouseMove(int x, int y) override { moves.push_back({x, y}); }
    void InjectMouseDown(int button) override { downs.push_back(button); }
    void InjectMouseUp(int button) override { ups.push_back(button); }
    void InjectMouseWheel(int direction) override { wheels.push_back(direction); }
    bool IsPointerOverMenu() const override { return pointerOverMenu; }

    bool startResult = true;
    bool pointerOverMenu = false;
    int updates = 0, renders = 0;
    int layoutWidth = 0, layoutHeight = 0;
    std::vector<std::string> updatesSent, requests;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> downs, ups, wheels;

private:
    std::vector<std::string>& calls_;
    bool started_ = false;
};

}  // namespace mv2::mainapp::testing
