#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace mv2::water {

// Where the water's diagnostics go. Every failing step of the water classes reports
// one line naming its source file and line and then returns its failure; a report
// never ends the program. The reader of the water file reports the lines it cannot
// use the same way. By default the lines go to the debugger output (standard error);
// a test puts its own sink in place and gets the previous one back.
using ReportSink = std::function<void(const std::string& line)>;
ReportSink setReportSink(ReportSink sink);

// Reports `why` with the place it was found and returns false, so that a failing
// step reads `return WaterFailure("no device");`.
bool WaterFailure(std::string_view why, std::source_location where = std::source_location::current());

// Text for the debugger output as it stands (the device callbacks' lines).
void WaterDebugText(std::string_view text);

// A line about the water file (a value that cannot be used, a line cut short).
void WaterNotice(std::string_view text);

}  // namespace mv2::water
