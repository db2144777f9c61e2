// The ride camera as the engine object and the frame tick move it: the camera
// control (engine/world/camera_control.h) given the rendering device's camera, the
// engine object's records and frame timer, and the render window's orbit switches.

#include "engine/core/course_scripts.h"
#include "engine/core/form/engine_camera_services.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/mv2_game.h"

namespace {
// An obstacle hold this old turns the followed camera round the held rider.
constexpr uint64_t kObstacleOrbitAfterMs = 200;
}  // namespace

void MV2Game::UpdateCurrSplinePosAndCameraTarget(int slot, float x, float y, float z, bool search) {
    if (auto context = EngineCameraContext(*this))
        mv2::world::UpdateCurrSplinePosAndCameraTarget(*context, slot, {x, y, z}, search);
}

void MV2Game::PositionStaticCamera(int slot) {
    if (auto context = EngineCameraContext(*this)) mv2::world::PositionStaticCamera(*context, slot);
}

bool CMovantrisForm::UpdateFollowedRiderCamera(int slot, bool grabbedBody, uint64_t now) {
    MV2Game* engine = MV2Game::GetInstance();
    if (!engine) return false;
    const auto context = EngineCameraContext(*engine);
    if (!context) {
        // No camera to move: outside spectator mode the rider is still the one
        // followed, so the grade of its road keeps reaching the machine.
        return !(engine->GlobalData && engine->GlobalData->GSSpectator);
    }
    const CourseScriptValues& scripts = CourseScripts::Instance().values;
    mv2::world::ChaseCameraRequest request;
    request.orbitHeld = orbitHeld;
    request.orbiting = orbiting;
    request.grabbedBody = grabbedBody;
    request.obstacleView =
        scripts.obstacleHold && obstacleHoldStart != 0 && now > obstacleHoldStart + kObstacleOrbitAfterMs;
    return mv2::world::UpdateFollowedRiderCamera(*context, slot, request);
}
