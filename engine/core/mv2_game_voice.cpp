/*
 * Passes voice events to host callbacks, each of which may be unset; an event without its callback
 * is dropped before anything is logged. Player creation, deletion and the player list write a
 * debug line first, while voice data goes straight through.
 */
#include "engine/core/debug_output.h"
#include "engine/core/mv2_game.h"

#include <cstdio>

// The multiplayer manager hands voice events to the host program's voice through
// these; the host registers its callbacks with the Register methods.

void MV2Game::ProcessGameSpyCreatePlayer(unsigned int slot, char* name, char* extra) {
    if (!VOIPCreatePlayerCallback) return;
    char line[512];
    // snprintf cuts a name too long for the line, and a null name prints as empty; the callback
    // below still gets the original pointer.
    std::snprintf(line, sizeof line, "------- MV2 RakNet: processing VOIP Create Player (%d) '%s'\n",
                  static_cast<int>(slot), name ? name : "");
    mv2::core::OutputDebugText(line);
    VOIPCreatePlayerCallback(slot, name, extra);
}

void MV2Game::ProcessGameSpyDeletePlayer(unsigned int slot) {
    if (!VOIPDeletePlayerCallback) return;
    char line[128];
    std::snprintf(line, sizeof line, "------- MV2 RakNet: processing VOIP Delete Player (%d)\n",
                  static_cast<int>(slot));
    mv2::core::OutputDebugText(line);
    VOIPDeletePlayerCallback(slot);
}

void MV2Game::ProcessGameSpyPlayerList(unsigned char* data, unsigned int length) {
    if (!VOIPPlayerListCallback) return;
    mv2::core::OutputDebugText("------- MV2 RakNet: processing VOIP Player List ...\n");
    VOIPPlayerListCallback(data, length);
}

void MV2Game::ProcessGameSpyVOIP(int slot, unsigned char* data, unsigned int length) {
    if (VOIPCallback) VOIPCallback(slot, data, length);
}
