#pragma once

#include "platform/scene/vector.h"

namespace mv2::physics {
class Body;
}
namespace mv2::scene {
class Clump;
}

namespace mv2::riders {

// The user data of a vehicle hull's physics body, a rider's vehicle or a traffic
// car: the model the body stands for (not owned), where the hull's centre lies in
// the model, and whether the model follows the body yet (once a crash has launched
// the body or a car has been knocked away).
struct CarBodyData {
    scene::Clump* model = nullptr;
    scene::V3d hullCentre;
    bool followsBody = false;
    physics::Body** owner = nullptr;  // the holder's pointer to the body, cleared when the body goes
};

// Gives a new body (one without user data) a CarBodyData, which the body owns: its
// destructor callback frees it and clears `*owner` (so a holder never keeps a body
// that its world destroyed). Its transform callback moves the model while
// followsBody is set. Returns the record.
CarBodyData& AttachCarBodyData(physics::Body& body, scene::Clump* model, scene::V3d hullCentre,
                               physics::Body** owner = nullptr);
// The record of a body that AttachCarBodyData was given (null once freed).
CarBodyData* CarBodyDataOf(const physics::Body& body);

}  // namespace mv2::riders
