/*
 * Holds the table that maps key ids to names, lets a game add its own names, and tests for the two
 * location keys. The fixed names occupy the low ids, and registration cannot reach them.
 */
#include "online/core/key_names.h"

#include "online/core/debug_log.h"

#include <cstring>

namespace mv2::online {

// The position is the key id, so inserting a name would shift all later ids; entries without an
// initializer are null.
const char* KeyNameTable[KeyNameCount] = {
    "",           "hostname",  "gamename",     "gamever",  "hostport", "mapname",   "gametype",      "gamevariant",
    "numplayers", "numteams",  "maxplayers",   "gamemode", "teamplay", "fraglimit", "teamfraglimit", "timeelapsed",
    "timelimit",  "roundtime", "roundelapsed", "password", "groupid",  "player_",   "score_",        "skill_",
    "ping_",      "team_",     "deaths_",      "pid_",     "team_t",   "score_t",   "nn_groupid",    "country",
    "region",
};

void qr2_register_keyA(int keyId, const char* name) {
    OnlineLog(LogQr2, LogMisc, LogLevelCall, "qr2_register_keyA()\r\n");
    if (keyId < FirstGameKeyId || keyId >= KeyNameCount) {
        OnlineLog(LogQr2, LogMisc, LogLevelWarning, "Attempted to register invalid key %d - %s\r\n", keyId,
                  name ? name : "");
        return;
    }
    OnlineLog(LogQr2, LogMisc, LogLevelNotice, "Registered key %d - %s\r\n", keyId, name ? name : "");
    // Only the pointer is kept, so the text must outlive its use through the table. Registering an
    // id again replaces its name.
    KeyNameTable[keyId] = name;
}

int IsCountryOrRegionKey(const char* keyName) {
    if (!keyName) return 0;
    return std::strcmp(keyName, KeyNameTable[31]) == 0 || std::strcmp(keyName, KeyNameTable[32]) == 0 ? 1 : 0;
}

}  // namespace mv2::online
