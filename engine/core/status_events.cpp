/*
 * Turns numbered status events into text, sends them to the system log and keeps the latest one in
 * the global game record. The log client exists only between RegisterStatusEventSource and
 * DeregisterStatusEventSource, and a report made outside that span does nothing. One mutex guards
 * the client and the socket path, so registration and reports may come from different threads.
 */
#include "engine/core/status_events.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/core/syslog_client.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kEventMessageLimit = 500;

struct EventSource {
    std::mutex mutex;
    std::string socketPath = mv2::core::SyslogClient::kDefaultSocket;
    std::unique_ptr<mv2::core::SyslogClient> client;  // null while not registered
};

EventSource& eventSource() {
    static EventSource source;
    return source;
}

// StatusEventText passes exactly two texts, so a format may hold at most two %s. One that needs no
// text can end in %s%s, which empty texts leave invisible. An unknown id gives null and thus an
// empty message, but the event is still sent under its number.
const char* eventFormat(uint32_t id) {
    switch (id) {
        case kEventBuddyVideoNotLoaded: return "Can't load Buddy video: %s.";
        case kEventCourseNotLoaded: return "Can't load Movantris 2 course. Course: %s, Filename: %s.";
        case kEventExhibitGraphicNotLoaded: return "Can't load Kardosa graphic file: %s%s.";
        case kEventVideoResolution: return "Movantris 2 video resolution is NOT 1680 x 1050.%s%s";
        case kEventMachineNotConnected: return "Unable to connect to %s on %s.";
        case kEventHostEndedSession: return "Multiplayer host ended the session.%s%s";
        default: return nullptr;
    }
}

mv2::core::SyslogClient::Severity severityOf(int type) {
    using S = mv2::core::SyslogClient;
    switch (type) {
        case kStatusEventError: return S::Error;
        case kStatusEventWarning: return S::Warning;
        case kStatusEventInformation: return S::Info;
        default: return S::Notice;
    }
}

}  // namespace

namespace mv2::core {

std::string StatusEventText(uint32_t id, const char* text1, const char* text2) {
    const char* format = eventFormat(id);
    if (!format) return {};
    // 500 characters plus the NUL; snprintf cuts anything longer.
    char message[kEventMessageLimit + 1];
    // The formats are ours; the texts only ever fill their places.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(message, sizeof message, format, text1 ? text1 : "", text2 ? text2 : "");
#pragma GCC diagnostic pop
    return message;
}

// A client already registered keeps its old path; the new one counts from the next registration.
void SetStatusEventSocket(const std::string& path) {
    std::lock_guard lock(eventSource().mutex);
    eventSource().socketPath = path;
}

}  // namespace mv2::core

void RegisterStatusEventSource() {
    EventSource& source = eventSource();
    std::lock_guard lock(source.mutex);
    source.client = std::make_unique<mv2::core::SyslogClient>(source.socketPath);
}

void DeregisterStatusEventSource() {
    EventSource& source = eventSource();
    std::lock_guard lock(source.mutex);
    source.client.reset();
}

void ReportStatusEvent(int type, uint32_t id, const char* text1, const char* text2) {
    std::string message = mv2::core::StatusEventText(id, text1, text2);
    {
        EventSource& source = eventSource();
        std::lock_guard lock(source.mutex);
        // Leaves the whole function, so without a registered source the game record is not updated
        // either. A failed send, by contrast, is only logged and the record is still written.
        if (!source.client) return;
        // The prefix takes 18 characters, so a full message needs 18 + 500 + 1 = 519 of the 532
        // bytes and is not cut.
        char entry[kEventMessageLimit + 32];
        std::snprintf(entry, sizeof entry, "event 0x%08X: %s", id, message.c_str());
        std::string error;
        if (!source.client->Send(severityOf(type), mv2::core::kStatusEventSource, entry, error))
            WriteDebugLog(("ReportStatusEvent() => the system log did not take the event: " + error).c_str(), nullptr,
                          0, false, 0, true);
    }
    MV2Game* game = MV2Game::GetInstance();
    if (!game || !game->GlobalData) return;
    // Only the low 16 bits are kept: an id of 0xC0000005 would be stored as 5.
    game->GlobalData->KardosaErrorEventCode = static_cast<int32_t>(id & 0xFFFF);
    game->GlobalData->KardosaEventMsg = message;
    game->WriteRegistryGlobalData(false);
}

void ReportStatusEventCode(int type, uint32_t id) { ReportStatusEvent(type, id, "", ""); }
