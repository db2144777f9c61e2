#pragma once

#include <cstdint>
#include <string>

// Status events of the exhibit mode, for the exhibit's operator: each goes to the
// system log under the source "MV2Kardosa", and the last one is kept in the global
// record and stored with it, so the exhibit's own tools can show it.

// Event types, by the numbers callers pass.
enum StatusEventType : int {
    kStatusEventError = 1,
    kStatusEventWarning = 2,
    kStatusEventInformation = 4,
};

// Event ids (error severity in the top bits; the low 16 bits are the event code).
inline constexpr uint32_t kEventBuddyVideoNotLoaded = 0xC0000141;
inline constexpr uint32_t kEventCourseNotLoaded = 0xC0000142;
inline constexpr uint32_t kEventExhibitGraphicNotLoaded = 0xC0000143;
inline constexpr uint32_t kEventVideoResolution = 0xC0000144;
inline constexpr uint32_t kEventMachineNotConnected = 0xC0000154;
inline constexpr uint32_t kEventHostEndedSession = 0xC0000161;

void RegisterStatusEventSource();
void DeregisterStatusEventSource();
// Reports an event with up to two texts that fill the event's message. Without a
// registered source nothing happens. A report that the system log does not take is
// noted in the debug log; the event is kept in the global record all the same.
void ReportStatusEvent(int type, uint32_t id, const char* text1, const char* text2);
void ReportStatusEventCode(int type, uint32_t id);

namespace mv2::core {

inline constexpr const char* kStatusEventSource = "MV2Kardosa";

// The message of an event id with its texts (empty for an unknown id).
std::string StatusEventText(uint32_t id, const char* text1, const char* text2);

// The log socket that status events go to (the system log unless a test points
// them elsewhere); takes effect at the next registration.
void SetStatusEventSocket(const std::string& path);

}  // namespace mv2::core
