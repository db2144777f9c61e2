/*
 * Builds the dedicated server's argument list and names the program that takes it. The password
 * and voice arguments appear only when set; the rest are always present, in a fixed order.
 */
#include "tools/serversetup/server_command_line.h"

namespace mv2::serversetup {

std::vector<std::string> ServerArguments(const ServerLaunch& launch) {
    // Made once because it appears twice, as the "+host" value and in the host name. Session
    // "Pool" with voice on port 27520 gives "Pool (voice-over-net) (on UDP Port: 27520)".
    const std::string port = std::to_string(launch.port);
    std::vector<std::string> args = {
        "-w",
        "+host",
        port,
        "+name",
        "dummyname",
        "+hostname",
        launch.sessionName + " " + (launch.voice ? "(voice-over-net) " : "") + "(on UDP Port: " + port + ")"};
    if (!launch.password.empty()) {
        args.push_back("+password");
        args.push_back(launch.password);
    }
    args.push_back("+maxplayers");
    args.push_back(std::to_string(launch.maxPlayers));
    if (launch.voice) {
        args.push_back("+dpvoice");
        args.push_back("1");
    }
    args.push_back("+starttime");
    args.push_back(std::to_string(launch.startMinutes));
    args.push_back("+serveronly");
    return args;
}

std::optional<std::string> MainProgramName(int sport, bool ktEdition) {
    switch (sport) {
        case 0: return ktEdition ? "MV2KTBike" : "MV2Bike";
        case 1: return ktEdition ? "MV2KTRun" : "MV2Run";
        case 2: return ktEdition ? "MV2KTRow" : "MV2Row";
        default: return std::nullopt;
    }
}

}  // namespace mv2::serversetup
