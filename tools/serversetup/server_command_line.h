#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mv2::serversetup {

// What the launch hands the main program.
struct ServerLaunch {
    int port = 27520;
    std::string sessionName;
    bool voice = false;
    std::string password;  // empty: no password check
    int maxPlayers = 8;
    int startMinutes = 0;  // after midnight; 0 lets every joiner start at once
};

// Longest session name and password the launch passes on: the main program keeps
// the host name (name, voice note and port note) in 259 characters and the
// password in 261.
inline constexpr size_t kMaxSessionNameLength = 200;
inline constexpr size_t kMaxPasswordLength = 200;

// The dedicated-server command line as an argument vector, one value to an
// argument and nothing quoted or escaped: "-w", "+host", the port, "+name",
// "dummyname", "+hostname", "<name> [(voice-over-net) ](on UDP Port: <port>)",
// ["+password", the password,] "+maxplayers", the count, ["+dpvoice", "1",]
// "+starttime", the minutes, "+serveronly".
std::vector<std::string> ServerArguments(const ServerLaunch& launch);

// The main program of a sport (0 bike, 1 run, 2 row) and edition; nothing for
// another sport.
std::optional<std::string> MainProgramName(int sport, bool ktEdition);

}  // namespace mv2::serversetup
