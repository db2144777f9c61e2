#include "mainapp/src/interface/library_interface_engine.h"

#include "mainapp/src/main_program.h"

namespace mv2::mainapp {

gpu::Camera* LibraryInterfaceEngine::RenderCamera() const {
    // The engine's camera object, handed on as it is: only its raster's size is read here.
    return static_cast<gpu::Camera*>(engine_.RWCamera());
}

std::string LibraryInterfaceEngine::ReadLoadingCourseName() {
    engine_.ReadRegistryGameData();
    const MV2Game* game = engine_.GetInstance();
    const _GameStruct* record = engine_.GameData();
    if (!game || !record) return {};
    // In the menus the course index is -1 and the selection is kept apart; a ride's start sets it.
    int course = record->CourseID;
    if (course < 0 || course >= kCoursesPerSport) course = record->RegistryCourseID;
    if (course < 0 || course >= kCoursesPerSport) return {};
    return game->CourseNameTable[MainProgram::kBuildSport][course];
}

std::string LibraryInterfaceEngine::DataFolder() const {
    const _GlobalDataStruct* global = engine_.GlobalData();
    if (!global || global->DataPath.empty()) return {};
    std::string folder = global->DataPath;
    if (folder.back() != '/') folder += '/';
    return folder;
}

int LibraryInterfaceEngine::LoadingProgress() const {
    const EngineInterface* engineInterface = EngineInterface::current();
    return engineInterface ? engineInterface->MV2KT_GetLoadingProgress() : 0;
}

void LibraryInterfaceEngine::SetHikariFunctions(const EngineInterface::MenuCallbacks& menu,
                                                const EngineInterface::MouseCallbacks& mouse) {
    if (EngineInterface* engineInterface = EngineInterface::current()) {
        engineInterface->MV2SetHikariFunctions(menu);
        engineInterface->MV2SetHikariMouseFunctions(mouse);
    }
}

void LibraryInterfaceEngine::SetPostRenderDraw(void (*draw)(void*)) {
    if (MV2Game* game = engine_.GetInstance()) game->PostRenderSceneCallback = draw;
}

}  // namespace mv2::mainapp
