#pragma once

struct _GlobalDataStruct;
struct _PersonalDataStruct;
class EIBike;

namespace mv2::scene {
class Spline;
}

// What a rider asks of the engine around it besides the rendering device it is
// given: the engine object's records, course lengths and rider table, the course
// world's warm-up and repetition splines and its shadow switch, and the multiplayer
// slot of this computer. The engine object
// registers one for the process (Set); tests register their own. Without one, the
// defaults below answer from the engine object's records and the rest is absent (no
// splines, no multiplayer manager).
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
};
