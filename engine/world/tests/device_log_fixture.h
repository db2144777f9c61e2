#pragma once

// A test with a temporary data root and an engine object whose global record names
// it, so the device's lines reach a "debug.txt" the test can read.

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "testing/temp_data_root.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace mv2::world::testing {

class DeviceLogTest : public mv2::testing::DataRootTest {
protected:
    DeviceLogTest() {
        core::CloseDebugLog();
        game->GlobalData = std::make_unique<_GlobalDataStruct>();
        game->GlobalData->DataPath = tempRoot.path().string() + "/";
    }
    ~DeviceLogTest() override { core::CloseDebugLog(); }

    std::string logText() const {
        std::ifstream in(tempRoot.path() / "debug.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static int countOf(const std::string& text, const std::string& line) {
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<MV2Game> game = std::make_unique<MV2Game>();
};

}  // namespace mv2::world::testing
