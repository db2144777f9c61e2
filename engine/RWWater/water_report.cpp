/*
 * Builds the water's diagnostic lines and hands them to one replaceable sink shared by all
 * threads. WaterFailure and WaterNotice add a prefix and a newline, while WaterDebugText passes
 * its text on unchanged. They all end in emitText, which reads the sink under the same mutex that
 * setReportSink takes to replace it.
 */
#include "engine/RWWater/water_report.h"

#include "engine/core/debug_output.h"

#include <mutex>

namespace mv2::water {
namespace {

std::mutex sinkMutex;

ReportSink& sink() {
    // The default sink is built on first use, so a report made during static initialisation still
    // finds one.
    static ReportSink current = [](const std::string& line) { mv2::core::OutputDebugText(line); };
    return current;
}

void emitText(const std::string& line) {
    // The sink is copied under the lock and called after it is released, so a sink may itself
    // report or call setReportSink without deadlock. A sink just replaced can therefore still
    // receive a line from another thread.
    ReportSink copy;
    {
        std::lock_guard lock(sinkMutex);
        copy = sink();
    }
    // An empty sink is allowed and drops the line.
    if (copy) copy(line);
}

void emit(const std::string& line) { emitText(line + "\n"); }

// The file name below the source tree, as the diagnostics of the engine name their files.
std::string_view shortPath(std::string_view path) {
    const auto at = path.find("engine/RWWater/");
    return at == std::string_view::npos ? path : path.substr(at);
}

}  // namespace

ReportSink setReportSink(ReportSink replacement) {
    std::lock_guard lock(sinkMutex);
    ReportSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}

bool WaterFailure(std::string_view why, std::source_location where) {
    emit("water: " + std::string(why) + " (expression \"0\" in " + std::string(shortPath(where.file_name())) +
         ", line " + std::to_string(where.line()) + ")");
    return false;
}

void WaterDebugText(std::string_view text) { emitText(std::string(text)); }

void WaterNotice(std::string_view text) { emit("water file: " + std::string(text)); }

}  // namespace mv2::water
