#pragma once

#include "engine/riders/bike_services.h"

// What the riders ask of the engine around them (EIBikeServices), answered from the
// engine object and its records, the course world's warm-up and repeat lines, the
// render window's switches, the frame tick's skate reading and the multiplayer
// manager. The engine's start registers the one object of the process; what is not
// overridden here the base answers from the engine object's records and the
// equipment library.
class MV2EngineBikeServices : public EIBikeServices {
public:
    static MV2EngineBikeServices& Instance();

    float GetCourseLength(int slot) const override;
    // The interval course's lines (none on another course).
    const mv2::scene::Spline* GetWarmupSpline() const override;
    const mv2::scene::Spline* GetRepSpline() const override;
    // The multiplayer manager's answer; false without one.
    bool IsMyMultiplayerSlot(int slot) const override;
    // Half the average round trip of the own rider's client peer to the host.
    std::int64_t NetworkHalfPingMs() const override;
    // In the exhibit mode with its grade look-ahead set, the ground grade under the
    // exhibit's motorcycle, which rides that far ahead of the rider.
    bool ExhibitGroundGrade(float& grade) const override;
    // The render window's follow-spline switch (steering off).
    bool FollowSpline() const override;
    // The engine's forward-collision switch (the X key).
    bool ForwardCollisions() const override;
    float SkateReading() const override;
    int PelotonJitter() const override;
};
