/*
 * Answers the riders' questions about the ride around them by going to the engine object, its
 * records, the multiplayer manager, the render window's form or the ride tick's globals. Nothing
 * is cached: each call looks its source up afresh, so an answer follows whatever exists at that
 * moment. Where a source can be absent, the call gives a neutral answer instead of failing: 0,
 * false or a null spline.
 */
#include "engine/core/form/engine_bike_services.h"

#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/client_peer.h"
#include "engine/mp/mp_manager.h"
#include "engine/world/scene_object.h"

namespace {

// Gives the game record only when its course has warm-up and repeat lines, so both spline getters
// share one test and answer null on another course.
const _GameStruct* intervalCourse() {
    const _GameStruct* game = MV2Game::GetGameData();
    return game && game->HasWarmupAndRep ? game : nullptr;
}

}  // namespace

MV2EngineBikeServices& MV2EngineBikeServices::Instance() {
    static MV2EngineBikeServices services;
    return services;
}

float MV2EngineBikeServices::GetCourseLength(int slot) const {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine ? engine->GetCourseLength(slot) : 0;
}

// The record goes on owning the spline; the caller borrows a bare pointer that lasts only as long
// as the record holds it.
const mv2::scene::Spline* MV2EngineBikeServices::GetWarmupSpline() const {
    const _GameStruct* game = intervalCourse();
    return game ? game->WarmupSpline.get() : nullptr;
}

const mv2::scene::Spline* MV2EngineBikeServices::GetRepSpline() const {
    const _GameStruct* game = intervalCourse();
    return game ? game->RepSpline.get() : nullptr;
}

bool MV2EngineBikeServices::IsMyMultiplayerSlot(int slot) const {
    const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    return manager && manager->IsMyMultiplayerSlot(slot);
}

std::int64_t MV2EngineBikeServices::NetworkHalfPingMs() const {
    mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    const mv2::mp::MV2ClientPeer* peer = manager ? manager->ClientPeer(0) : nullptr;
    const int ping = peer ? peer->GetAveragePing(peer->GetHostAddress()) : -1;
    // Whole milliseconds, rounded down: a ping of 85 gives 42, and a ping of 1 gives 0.
    return ping > 0 ? ping / 2 : 0;  // -1: not connected, no ping yet
}

// Writes `grade` only when it returns true; on false the caller's value is untouched. A look-ahead
// time of 0 or less counts as switched off.
bool MV2EngineBikeServices::ExhibitGroundGrade(float& grade) const {
    const MV2Game* engine = MV2Game::GetInstance();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!engine || !engine->KardosaMotorcycle || !global || !global->KardosaMode ||
        global->KardosaGradeLookAheadTimeInMS <= 0)
        return false;
    grade = engine->KardosaMotorcycle->GetGroundGrade();
    return true;
}

bool MV2EngineBikeServices::FollowSpline() const {
    const CMovantrisForm* form = CMovantrisForm::Current();
    return form && form->steeringOff;
}

bool MV2EngineBikeServices::ForwardCollisions() const { return mv2::core::rideTickGlobals().ForwardCollisionsEnabled; }

float MV2EngineBikeServices::SkateReading() const {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine ? engine->SkateReading : 0;
}

int MV2EngineBikeServices::PelotonJitter() const {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine ? engine->PelotonRateJitter : 0;
}
