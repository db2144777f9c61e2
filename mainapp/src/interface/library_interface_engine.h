#pragma once

#include "mainapp/src/engine/engine_interface.h"
#include "mainapp/src/engine/engine_library.h"
#include "mainapp/src/interface/interface_engine.h"

namespace mv2::mainapp {

// The menus' interface on the engine library the program loaded and the program's
// engine interface (the one of the running program, found when needed).
class LibraryInterfaceEngine final : public InterfaceEngine {
public:
    explicit LibraryInterfaceEngine(EngineLibrary& engine) : engine_(engine) {}

    bool EngineExists() const override { return engine_.GetInstance() != nullptr; }
    gpu::Camera* RenderCamera() const override;
    int LoadingProgress() const override;
    std::string ReadLoadingCourseName() override;
    std::string DataFolder() const override;
    void SetHikariFunctions(const EngineInterface::MenuCallbacks& menu,
                            const EngineInterface::MouseCallbacks& mouse) override;
    void SetPostRenderDraw(void (*draw)(void*)) override;

private:
    EngineLibrary& engine_;
};

}  // namespace mv2::mainapp
