#pragma once

#include <string>
#include <vector>

namespace mv2::serversetup {

// What the launcher reports about itself while it probes a port: the values its
// reply callbacks read. Nothing fills the player table, so player names are empty.
struct ServerReport {
    struct Player {
        std::string name;
    };
    std::string hostName;
    int hostPort = 0;
    std::string mapName;
    std::string gameType;
    int numPlayers = 0;
    int maxPlayers = 0;
    std::string gameMode;
    int location = 0;
    std::vector<Player> players;
};

ServerReport& serverReport();

// The reply callbacks of the launcher's reporting record.
void ServerSetupBasicCallback(char* out, int capacity, void* userData);
void ServerSetupInfoCallback(char* out, int capacity, void* userData);
void ServerSetupRulesCallback(char* out, int capacity, void* userData);
void ServerSetupPlayersCallback(char* out, int capacity, void* userData);

// Starts reporting on the candidate port (any local address when none is given)
// with the static record; false when no socket could be bound there.
bool ProbeGameSpyPort(int port, const char* localAddress = nullptr);
// Tells the master the probe server is gone and stops the static record.
void EndPortProbe();

// The first free port from `first` on in steps of 10, probed as above; 0 when
// every candidate up to the highest port is taken.
int FindFreeGamePort(int first, const char* localAddress = nullptr);

}  // namespace mv2::serversetup
