/*
 * Describes a server through one shared ServerReport and uses it to probe for a free port. The
 * callbacks turn the report into backslash-separated key and value text when the query module
 * asks. A probe starts reporting on a port and fills the report; EndPortProbe must follow each
 * successful probe to release the sockets. FindFreeGamePort pairs the two for every port it tries.
 */
#include "tools/serversetup/server_report.h"

#include "tools/serversetup/gqueryreporting.h"

#include <cstdio>
#include <cstring>

namespace mv2::serversetup {

namespace {

constexpr int kProbeStep = 10;
constexpr int kHighestPort = 65535;

// Appends formatted text to what the buffer holds, within its capacity.
template <typename... Args>
void append(char* out, int capacity, const char* format, Args... args) {
    const size_t used = strnlen(out, static_cast<size_t>(capacity));
    // Stops when there is no room beyond the closing NUL: with capacity 16 and 15 characters held,
    // nothing is added. A value that does not fit is cut, and later ones are then dropped.
    if (used + 1 >= static_cast<size_t>(capacity)) return;
    std::snprintf(out + used, static_cast<size_t>(capacity) - used, format, args...);
}

}  // namespace

ServerReport& serverReport() {
    static ServerReport report;
    return report;
}

void ServerSetupBasicCallback(char* out, int capacity, void*) {
    std::snprintf(out, static_cast<size_t>(capacity), "\\gamename\\%s\\gamever\\%s\\location\\%d", "movantris", "1.00",
                  serverReport().location);
}

// Adds to the text already in the buffer, which must therefore be NUL-terminated; the basic
// callback overwrites it instead.
void ServerSetupInfoCallback(char* out, int capacity, void*) {
    const ServerReport& r = serverReport();
    append(out, capacity, "\\hostname\\%s", r.hostName.c_str());
    append(out, capacity, "\\hostport\\%d", r.hostPort);
    append(out, capacity, "\\mapname\\%s", r.mapName.c_str());
    append(out, capacity, "\\gametype\\%s", r.gameType.c_str());
    append(out, capacity, "\\numplayers\\%d", r.numPlayers);
    append(out, capacity, "\\maxplayers\\%d", r.maxPlayers);
    append(out, capacity, "\\gamemode\\%s", r.gameMode.c_str());
}

void ServerSetupRulesCallback(char* out, int capacity, void*) {
    if (capacity > 0) out[0] = '\0';  // no rules
}

void ServerSetupPlayersCallback(char* out, int capacity, void*) {
    const ServerReport& r = serverReport();
    for (int i = 0; i < r.numPlayers; ++i) {
        // numPlayers may exceed the list, as a probe sets it to 2 without touching players; the
        // extra players get empty names.
        const char* name = i < static_cast<int>(r.players.size()) ? r.players[i].name.c_str() : "";
        append(out, capacity, "\\player_%d\\%s", i, name);
    }
}

bool ProbeGameSpyPort(int port, const char* localAddress) {
    if (qrv1::qrv1_start(nullptr, localAddress, port, "movantris", "", &ServerSetupBasicCallback,
                         &ServerSetupInfoCallback, &ServerSetupRulesCallback, &ServerSetupPlayersCallback,
                         nullptr) != qrv1::Qrv1Started) {
        return false;
    }
    ServerReport& r = serverReport();
    r.hostName = "Port Test";
    r.hostPort = port;
    r.mapName = "no course";
    r.gameType = "none";
    r.numPlayers = 2;
    r.maxPlayers = 3;
    r.gameMode = "openplaying";
    r.location = 0;
    return true;
}

void EndPortProbe() {
    // Set before the exiting message goes out, so that an info reply built from here on says so.
    // The message must precede the stop, which closes the sockets.
    serverReport().gameMode = "exiting";
    qrv1::qrv1_send_exiting();
    qrv1::qrv1_stop();
}

int FindFreeGamePort(int first, const char* localAddress) {
    // From 27520 the next try is 27530. From 65530 the step gives 65540, which ends the loop, and
    // 0 reports that no port was found.
    for (int port = first; port > 0 && port <= kHighestPort; port += kProbeStep) {
        if (ProbeGameSpyPort(port, localAddress)) {
            EndPortProbe();
            return port;
        }
    }
    return 0;
}

}  // namespace mv2::serversetup
