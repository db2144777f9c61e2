#pragma once

// The capabilities of a HID device, read from its report descriptor the way the
// Windows HID parser gives them: the top-level usage, and the byte length of the
// longest input, output and feature report with the report-ID byte counted (it is
// counted for a device without numbered reports too, whose reports then begin with
// a 0 on Windows).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mv2::hid {

struct Caps {
    uint16_t usagePage = 0;  // of the first top-level collection
    uint16_t usage = 0;
    uint16_t inputReportByteLength = 0;  // 0: the device has no report of that kind
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    bool numberedReports = false;  // the descriptor gives report IDs
};

// The most a report may carry here; a descriptor that asks for more is refused.
inline constexpr uint16_t kMaxReportByteLength = 4096;

// Walks the descriptor item by item. Refuses (nullopt, with the reason in *error)
// an item cut off by the end, report ID 0, a push stack deeper than 16, a pop with
// nothing pushed, unbalanced collections and a report longer than
// kMaxReportByteLength.
std::optional<Caps> parseReportDescriptor(std::span<const uint8_t> descriptor, std::string* error = nullptr);

}  // namespace mv2::hid
