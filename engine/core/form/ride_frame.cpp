// One ride frame of the render window. The steps run in the frame tick's order;
// the machine reads, the riders' motion and the ride flow join them in their
// places as the riders and the course world do.

#include "engine/core/form/movantris_form.h"
#include "engine/core/mv2_game.h"

namespace {
constexpr float kKmhPerMph = 1.609344f;
}

void CMovantrisForm::RideFrame() {
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    if (!engine || !game) return;

    // A course preview has loaded its files once it gets here.
    if (game->PreviewMode) {
        endRequested = true;
        return;
    }
    if (!rideTimerArmed) return;

    if (endRequested && !firstFrame) {
        lastSpeedRead = lastFrameTime = frameInterval = turnInterval = lastStatsRead = 0;
        return;
    }

    game->DebugDisplay = debugDisplay;
    game->DebugLODColours = courseWorldSwitch;
    game->RestartRequest = restartRequest;

    restartRequest = false;
    if (engine->FrameTimer) engine->FrameTimer->Tick(engine->OwnSpeed, false);

    if (noRenderResize || noRenderSizing) return;
    if (PrepRender()) {
        engine->Render();
        const float shown = game->MetricUnits ? engine->OwnSpeed * kKmhPerMph : engine->OwnSpeed;
        FinalizeRender(shown, nullptr);
    }
}
