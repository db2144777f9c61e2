#pragma once

#include <cstdint>
#include <string>

struct _CharacterDataStruct;

// The vehicle a rider rides: the course's character style, for rowing plus the
// rider's boat type. A course may name a style these values do not list; such a
// rider is built like the nearest sport's riders and keeps its number.
enum class VehicleKind : int32_t {
    RoadBike = 1,
    MountainBike = 2,
    MountainBikeAlternate = 6,  // a second mountain-bike style, ridden as MountainBike
    Runner = 100,
    CrossCountrySkier = 101,
    SpeedSkater = 102,
    Kayak = 201,
    RowingShell = 202,
    SurfSki = 203,
    PedalCar = 301,
};

// Where a rider's speed comes from.
enum class BikeControlMode : int32_t {
    OwnRider = 0,      // the exercise machine of this computer
    ByPower = 1,       // a computer rider at a fixed power
    BySpeed = 2,       // a computer rider at a fixed speed (also a pacer whose file did not read)
    RideWithUser = 3,  // a computer rider that keeps near the user
    Pacer = 4,         // a recorded ride played back
    Network = 5,       // a rider on another computer
};

namespace mv2::riders {

inline constexpr int kMaxRiders = 32;

bool IsMountainBike(VehicleKind kind);
// Runners, skiers and skaters: the running sport's kinds.
bool IsOnFoot(VehicleKind kind);
// Kayak, rowing shell and surf ski.
bool IsBoat(VehicleKind kind);

// The kind of a rider: the course's style, plus the boat type in rowing (0 kayak,
// 1 rowing shell, 2 surf ski; style 201 gives 201, 202 or 203). A boat type outside
// 0..2 is taken as 0, so a rider never becomes a style the course does not have.
VehicleKind VehicleKindOf(int sport, int charStyle, int boatType);

// What decides a slot's control mode, as the engine object knows it when it
// creates the rider.
struct ControlModeFacts {
    bool ownSlot = false;             // the slot of the user's own rider
    bool demoMode = false;            // the peloton demonstration
    bool userOnlyWatches = false;     // a multiplayer race the user watches
    bool networkPlayer = false;       // a network player holds the slot
    bool exhibitWithSession = false;  // exhibit mode with a multiplayer session
};

// The creator's rule: the own slot rides by the machine (by speed in the demo, with
// the user when the user only watches); another slot is a network rider when a
// network player holds it (in the exhibit mode whenever a session exists), rides by
// speed in the demo, else by its record: a pacer file, a power above 0, a speed
// below 999, or with the user.
BikeControlMode ChooseControlMode(const ControlModeFacts& facts, const _CharacterDataStruct& character);

// Lane width and rider length (ft) of a sport and kind.
struct RiderSpacing {
    float laneWidth = 0;
    float riderLength = 0;
};
RiderSpacing RiderSpacingFor(int sport, VehicleKind kind);

// The colour word of a slot ("Red" for slots 0, 10, 20 ...), used in every rider
// texture name, and its suffix form ("_Red").
const char* ColourWord(int bikeIndex);
std::string ColourSuffix(int bikeIndex);

// The speed (mph) at which a rider of the kind rides by itself: 20 for road bikes
// and boats, 16 for the others.
float AutoRideSpeedFor(VehicleKind kind);

}  // namespace mv2::riders
