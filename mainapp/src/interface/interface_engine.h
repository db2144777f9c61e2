#pragma once

#include "mainapp/src/engine/engine_interface.h"

#include <string>

namespace mv2::gpu {
class Camera;
}

namespace mv2::mainapp {

// What the menus' interface asks of the engine: its object and camera, the
// course-loading progress, the course a ride loads, the data folder, the callbacks
// the engine calls during rides, and its drawing over every frame.
class InterfaceEngine {
public:
    virtual ~InterfaceEngine() = default;

    // The engine object exists.
    virtual bool EngineExists() const = 0;
    // The camera the engine renders the view with; null without one.
    virtual gpu::Camera* RenderCamera() const = 0;
    // Percent while a ride loads, 101 once it is ready.
    virtual int LoadingProgress() const = 0;
    // Reads the game record again and gives the display name of the course it selects.
    virtual std::string ReadLoadingCourseName() = 0;
    // The engine's data folder, ending in its separator (empty before the global record is read).
    virtual std::string DataFolder() const = 0;
    virtual void SetHikariFunctions(const EngineInterface::MenuCallbacks& menu,
                                    const EngineInterface::MouseCallbacks& mouse) = 0;
    // The engine calls `draw` with its object after each frame's scene, while the
    // frame's target is bound and before it is shown; null draws nothing.
    virtual void SetPostRenderDraw(void (*draw)(void*)) = 0;
};

}  // namespace mv2::mainapp
