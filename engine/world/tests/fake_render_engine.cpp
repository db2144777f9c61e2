/*
 * Stands in for a render engine in tests: calls that change state are logged as text in `calls`,
 * then answered from the adapter list and the fail flags. open makes a real headless device, start
 * lets device() hand it out, and stop, close or doTerm withdraw it again. setSubSystem picks the
 * adapter whose modes the video mode methods read.
 */
#include "engine/world/tests/fake_render_engine.h"

#include <gtest/gtest.h>

namespace mv2::world::testing {

FakeRenderEngine::FakeRenderEngine(std::vector<FakeAdapter> adapters) : adapters_(std::move(adapters)) {}

bool FakeRenderEngine::doInit(std::size_t arenaBytes) {
    calls.push_back("init " + std::to_string(arenaBytes));
    return !failInit;
}

void FakeRenderEngine::doTerm() {
    calls.push_back("term");
    close();
}

bool FakeRenderEngine::attachPlugin(EnginePlugin plugin) {
    calls.push_back("plugin " + std::to_string(static_cast<int>(plugin)));
    return plugin != failPlugin;
}

bool FakeRenderEngine::open(window::HWND) {
    calls.push_back("open");
    if (failOpen) return false;
    std::string error;
    device_ = gpu::Device::createHeadless(&error);
    EXPECT_TRUE(device_) << error;
    return device_ != nullptr;
}

void FakeRenderEngine::close() {
    // Closing with no device open leaves no log entry, so doTerm logs a lone "term" after an
    // earlier close.
    if (device_) calls.push_back("close");
    started_ = false;
    device_.reset();
}

std::optional<std::string> FakeRenderEngine::subSystemName(int index) const {
    if (index < 0 || index >= numSubSystems() || index == unreadableSubSystem) return std::nullopt;
    return adapters_[static_cast<std::size_t>(index)].name;
}

bool FakeRenderEngine::setSubSystem(int index) {
    calls.push_back("subsystem " + std::to_string(index));
    if (index < 0 || index >= numSubSystems() || index == unreadableSubSystem) return false;
    subSystem_ = index;
    // A mode index belongs to one adapter's list, and the new list may be shorter, so the choice
    // goes back to 0.
    videoMode_ = 0;
    return true;
}

int FakeRenderEngine::numVideoModes() const {
    // subSystem_ is 0 even with no adapters, when indexing the list would run out of bounds.
    return adapters_.empty() ? 0 : static_cast<int>(adapters_[static_cast<std::size_t>(subSystem_)].modes.size());
}

std::optional<gpu::VideoMode> FakeRenderEngine::videoModeInfo(int index) const {
    if (index < 0 || index >= numVideoModes()) return std::nullopt;
    return adapters_[static_cast<std::size_t>(subSystem_)].modes[static_cast<std::size_t>(index)];
}

bool FakeRenderEngine::setVideoMode(int index) {
    calls.push_back("mode " + std::to_string(index));
    if (failSetVideoMode || index < 0 || index >= numVideoModes()) return false;
    videoMode_ = index;
    return true;
}

bool FakeRenderEngine::start() {
    calls.push_back("start");
    // Starting before a successful open fails as well, since there is no device yet.
    started_ = !failStart && device_;
    return started_;
}

void FakeRenderEngine::stop() {
    calls.push_back("stop");
    started_ = false;
}

std::vector<gpu::VideoMode> typicalModes() {
    using gpu::video_mode_flag::Exclusive;
    return {{0, 0, 32, 0},
            {640, 480, 32, Exclusive},
            {800, 600, 16, Exclusive},
            {800, 600, 32, Exclusive},
            {1024, 768, 32, Exclusive},
            {1280, 1024, 32, Exclusive},
            {1680, 1050, 32, Exclusive}};
}

}  // namespace mv2::world::testing
