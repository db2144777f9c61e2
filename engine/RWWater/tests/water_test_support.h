#pragma once

#include "engine/RWWater/water_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mv2::water::testing {

// Collects the water's report lines while it lives (and keeps them off the output).
class ReportCapture {
public:
    ReportCapture() {
        previous_ = setReportSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~ReportCapture() { setReportSink(std::move(previous_)); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    bool contains(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::string all() const {
        std::string joined;
        for (const auto& line : lines) joined += line;
        return joined;
    }
    std::vector<std::string> lines;

private:
    ReportSink previous_;
};

// Runs in the folder that holds the water's data ("shaders/..."), as the program runs
// beside its data, and goes back afterwards.
class InDataFolder {
public:
    InDataFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(MV2_WATER_DATA); }
    ~InDataFolder() { std::filesystem::current_path(previous_); }
    InDataFolder(const InDataFolder&) = delete;
    InDataFolder& operator=(const InDataFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace mv2::water::testing
