#pragma once

#include <cstdint>

struct _EquipmentStruct;
struct _GlobalDataStruct;
struct _PersonalDataStruct;
class EIBike;

namespace mv2::scene {
class Spline;
}

// What a rider asks of the engine around it besides the rendering device it is
// given: the engine object's records, course lengths and rider table, the course
// world's warm-up and repetition splines and its shadow switch, the multiplayer
// slot of this computer, and the equipment library. The engine object registers
// one for the process (Set); tests register their own. Without one, the defaults
// below answer from the engine object's records and the equipment library, and the
// rest is absent (no splines, no multiplayer manager, no exhibit scene object).
class EIBikeServices {
public:
    virtual ~EIBikeServices();

    // The registered services, else the defaults.
    static EIBikeServices& Get();
    // Null takes the registered one away.
    static void Set(EIBikeServices* services);

    // The engine object's records (null when there are none).
    virtual const _GlobalDataStruct* GlobalData() const;
    virtual const _PersonalDataStruct* PersonalData() const;
    virtual const _EquipmentStruct* EquipmentData() const;

    // The course length (ft) a slot rides: in cycling outside the exhibit mode the
    // out-and-back length when the course turns the slot around, else the game's
    // current course length. A slot below 0 counts as slot 0.
    virtual float GetCourseLength(int slot) const;
    // The rider of a slot, or null.
    virtual EIBike* GetBike(int slot) const;
    // A multiplayer manager holds this computer's own address in the slot's record.
    virtual bool IsMyMultiplayerSlot(int slot) const;
    // An online race runs (the session came from the online service).
    virtual bool OnlineRaceRunning() const;

    // The course's warm-up and repetition splines, when it has them.
    virtual const mv2::scene::Spline* GetWarmupSpline() const;
    virtual const mv2::scene::Spline* GetRepSpline() const;
    // While set the course world leaves the riders' shadows undrawn.
    virtual bool RiderShadowsHidden() const;

    // The user's speed last seen on a grade, from the engine object's table of
    // grades -10 % .. +10 % (index = grade + 10); 0 or less: none yet.
    virtual float GradeSpeed(int index) const;
    // Half the average round trip of this computer's client peer, ms (0 without one).
    virtual std::int64_t NetworkHalfPingMs() const;
    // The ground grade under the exhibit's scene object, when the exhibit has one.
    virtual bool ExhibitGroundGrade(float& grade) const;

    // The ride's switches kept by the render window: the own rider follows the
    // spline although it may steer (off without a window), and the walls ahead stop
    // free-steering riders (on without a window).
    virtual bool FollowSpline() const;
    virtual bool ForwardCollisions() const;
    // The skate reading the frame tick keeps from the machine on a speed-skating
    // course (0 without one), and the random range of the formation's clip rates.
    virtual float SkateReading() const;
    virtual int PelotonJitter() const;

    // The equipment library: the device type code of the chosen machine (0 the
    // keyboard), the capability mask of a code, the drafting grade of the equipment
    // physics, and the activity level it is told.
    virtual int EquipmentDeviceType() const;
    virtual std::uint16_t EquipCaps(int deviceType) const;
    virtual float DraftingGrade(float speed, float grade, int extraMassLb) const;
    virtual void SetActivityLevel(int level);
};
