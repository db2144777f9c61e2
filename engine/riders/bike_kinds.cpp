/*
 * Turns the plain numbers of a course, a slot and a character record into the choices a rider is
 * built from: kind, control mode, spacing, colour word and self-riding speed. The functions keep
 * no state, so they can be called in any order. The kind comes first in practice, because spacing
 * and self-riding speed take it as input.
 */
#include "engine/riders/bike_kinds.h"

#include "engine/core/character_data_struct.h"

namespace mv2::riders {

bool IsMountainBike(VehicleKind kind) {
    return kind == VehicleKind::MountainBike || kind == VehicleKind::MountainBikeAlternate;
}

bool IsOnFoot(VehicleKind kind) {
    return kind == VehicleKind::Runner || kind == VehicleKind::CrossCountrySkier || kind == VehicleKind::SpeedSkater;
}

bool IsBoat(VehicleKind kind) {
    return kind == VehicleKind::Kayak || kind == VehicleKind::RowingShell || kind == VehicleKind::SurfSki;
}

VehicleKind VehicleKindOf(int sport, int charStyle, int boatType) {
    if (sport == 2) charStyle += (boatType >= 0 && boatType <= 2) ? boatType : 0;
    // The enum has a fixed underlying type, so a style it does not list survives the cast with its
    // number; code that switches on the kind needs a default.
    return static_cast<VehicleKind>(charStyle);
}

BikeControlMode ChooseControlMode(const ControlModeFacts& facts, const _CharacterDataStruct& character) {
    if (facts.ownSlot) {
        if (facts.demoMode) return BikeControlMode::BySpeed;
        return facts.userOnlyWatches ? BikeControlMode::RideWithUser : BikeControlMode::OwnRider;
    }
    if (facts.networkPlayer || facts.exhibitWithSession) return BikeControlMode::Network;
    if (facts.demoMode) return BikeControlMode::BySpeed;
    // The order sets the precedence: a record with both a file and Power 150 is a Pacer, and one
    // with no file, Power 0 and Speed 999 rides with the user.
    if (!character.File.empty()) return BikeControlMode::Pacer;
    if (character.Power > 0) return BikeControlMode::ByPower;
    if (character.Speed < 999) return BikeControlMode::BySpeed;
    return BikeControlMode::RideWithUser;
}

RiderSpacing RiderSpacingFor(int sport, VehicleKind kind) {
    switch (sport) {
        case 1:
            if (kind == VehicleKind::CrossCountrySkier) return {2.0f, 6.0f};
            return {1.7f, 2.0f};
        case 3: return {3.0f, 6.0f};
        default:  // cycling and rowing
            return {2.0f, 4.0f};
    }
}

namespace {
const char* const kColourWords[] = {"Red",    "Green",  "Blue", "Yellow", "White",
                                    "Orange", "Purple", "Cyan", "Maroon", "Black"};
}

// The second modulo keeps negative slots inside the table: -3 % 10 is -3, plus 10 is 7, which
// gives "Cyan".
const char* ColourWord(int bikeIndex) { return kColourWords[((bikeIndex % 10) + 10) % 10]; }

std::string ColourSuffix(int bikeIndex) { return std::string("_") + ColourWord(bikeIndex); }

float AutoRideSpeedFor(VehicleKind kind) { return kind == VehicleKind::RoadBike || IsBoat(kind) ? 20.0f : 16.0f; }

}  // namespace mv2::riders
