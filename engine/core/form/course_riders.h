#pragma once

#include "engine/core/character_data_struct.h"

#include <string>

class EIBike;
class MV2Game;

namespace mv2::core {

// What decides a ride's rider count besides the character records.
struct RiderCountRules {
    int ownSlot = 0;            // -1: the user has no rider
    bool spectator = false;     // at least one rider
    bool skating = false;       // at most two
    int networkPlayers = 0;     // a multiplayer manager's players: at least that many
    int kardosaBikeIndex = -1;  // 0 or more: the exhibit station's slot, at least 3 riders
    bool pelotonDemo = false;   // 16 riders
};

// The number of riders of a ride: the records are walked from slot 0, a record not in
// use below the own slot is taken into use, and the count stops at the first record
// not in use at or after the own slot (the own slot counts as used); then the rules
// above. Records that a rule adds are taken into use as empty riders (loaded, speed
// and power 0, no name). With an exhibit station the station's slot becomes the own
// slot.
int CountRiders(CharacterBlock& records, RiderCountRules& rules);

// The computer-rider mode a record gives: a recorded ride 4, a power 1, a speed below
// 999 2, else 3 (rides with the user).
int ComputerRiderMode(const _CharacterDataStruct& record);

// The riders of a loaded course (the course world exists, no preview): the user's and
// every other slot below the count, with their names and physics.
void CreateRiders(MV2Game& engine);

// The name a departed pacer of the slot rides under: "Pacer<slot + 1>".
std::string PacerName(int slot);

}  // namespace mv2::core
