/*
 * Turns requests the settings code makes of the program and the online service into short text
 * entries, and answers them with what the test has set beforehand. Entries go into calls in the
 * order they arrive, so a test can check both wording and sequence. RequestVideoMode instead keeps
 * only its last arguments.
 */
#include "mainapp/src/settings/tests/recording_shell.h"

#include <cstdio>

namespace mv2::mainapp::testing {

RecordingShell::RecordingShell() {
    // The other fields keep what the array's empty braces gave them.
    for (mp::MV2PlayerRecord& player : players) player.slot = -1;
}

void RecordingShell::ShowMessageBox(const std::string& message, int icon, const std::string& title) {
    calls.push_back("box " + std::to_string(icon) + " " + title + ": " + message);
}

bool RecordingShell::AskYesNo(const std::string& question, const std::string& title) {
    calls.push_back("ask " + title + ": " + question);
    return answerYes;
}

bool RecordingShell::ShowOnlineAgreement() {
    calls.push_back("agreement");
    return agreementAccepted;
}

int RecordingShell::DoFolderDialog(const std::string& title, const std::string& startFolder, std::string& chosen) {
    calls.push_back("folder dialog " + title + " @" + startFolder);
    // Only result 1 hands out a folder; with another result the caller's string stays as it was.
    if (folderDialogResult == 1) chosen = folderChosen;
    return folderDialogResult;
}

void RecordingShell::InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) {
    char text[64];
    std::snprintf(text, sizeof text, "key 0x%x %lu 0x%lx", message, wParam, static_cast<unsigned long>(lParam));
    calls.push_back(text);
}

void RecordingShell::RequestVideoMode(int subsystem, int mode) {
    requestedSubsystem = subsystem;
    requestedMode = mode;
}

bool RecordingShell::MPStartHost(bool host, bool localRider, const char* address, int port, int sport) {
    // A null address is written as a dash, since a std::string must not be built from a null
    // pointer. A host who also rides, with port 0 and sport 2, gives "start host 1 1 - 0 2".
    calls.push_back(std::string("start host ") + (host ? "1 " : "0 ") + (localRider ? "1 " : "0 ") +
                    (address ? address : "-") + " " + std::to_string(port) + " " + std::to_string(sport));
    return startHostSucceeds;
}

void RecordingShell::MPApplyHostSettings(const mp::MV2SessionData& session) {
    calls.push_back("apply host settings");
    appliedSessions.push_back(session);
}

void RecordingOnline::SortServers(int column, bool ascending) {
    calls.push_back("sort " + std::to_string(column) + (ascending ? " up" : " down"));
}

bool RecordingOnline::IsServerListed(int serverId) const {
    for (int id : listed)
        if (id == serverId) return true;
    return false;
}

int RecordingOnline::ConnectToServer(int serverId, std::string& address) {
    calls.push_back("connect " + std::to_string(serverId));
    // The address is filled in whatever the result is, so a test can pair a failure with an
    // address.
    address = connectAddress;
    return connectResult;
}

void RecordingOnline::SetMicSensitivity(float sensitivity) {
    char text[48];
    std::snprintf(text, sizeof text, "mic sensitivity %.2f", static_cast<double>(sensitivity));
    calls.push_back(text);
}

std::string RecordingShell::allSent() const {
    std::string all;
    for (const std::string& message : sent) all += message + "\n";
    return all;
}

}  // namespace mv2::mainapp::testing
