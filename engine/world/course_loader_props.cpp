// Course loading's props of the course scripts: the trigger manager's gate props, their
// sounds and the goal prop, and the pedestrian script's collision objects, which stand
// hidden in the render list until a rider runs into a walker.

#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/mv2_game.h"
#include "engine/world/course_loader.h"
#include "engine/world/scene_object.h"

#include <filesystem>

namespace mv2::world {
namespace {

// A script whose count runs away must not fill the memory: no course has more.
constexpr int kMostPedestrianProps = 256;

// The script's path cut after its folder's separator, in place: its folder.
std::string cutToFolder(std::string& scriptPath) {
    const auto cut = scriptPath.find_last_of("\\/");
    scriptPath = cut == std::string::npos ? std::string() : scriptPath.substr(0, cut + 1);
    return scriptPath;
}

// The props of a course's scripts are the program's: "Props" beside the "Courses"
// folder that holds the course ("Courses/BK2-001/Triggers.gm" three levels up).
std::string propFolderOf(const std::string& scriptFolder) {
    std::filesystem::path folder(scriptFolder);
    if (!folder.has_filename()) folder = folder.parent_path();  // the trailing separator
    const std::filesystem::path programFolder = folder.parent_path().parent_path();
    return (programFolder / "Props").string() + "/";
}

}  // namespace

void CourseLoader::loadScriptProps() {
    if (!sectorWorld(0) || !splinesMade_ || preview()) return;
    MV2Game* engine = MV2Game::GetInstance();
    if (::TriggerManager* triggers = engine ? engine->TriggerManager : nullptr) {
        const std::string folder = cutToFolder(game_.TriggerScriptPath);
        triggers->CreateTriggerObjects(folder);
        if (game_.Sound != 0 && game_.AmbientSound) triggers->LoadSounds(folder);
        const std::string props = propFolderOf(folder);
        triggers->LoadTargetObject(props, props + "Textures/");
    }
    if (game_.PedScriptLoaded) loadPedestrianProps();
}

void CourseLoader::loadPedestrianProps() {
    int count = ScriptInitPedCollisionObjects();
    if (count < 0 || count > kMostPedestrianProps) {
        log("Pedestrian collision objects: " + std::to_string(count) + " is refused (0 to " +
            std::to_string(kMostPedestrianProps) + ").");
        count = 0;
    }
    const std::string folder = cutToFolder(game_.PedScriptPath);
    const std::string props = propFolderOf(folder);
    const std::string textures = props + "Textures/";
    MV2Game* engine = MV2Game::GetInstance();
    if (engine) engine->ScriptProps.assign(static_cast<std::size_t>(count), MV2ScriptProp{});
    for (int i = 0; i < count; ++i) {
        const auto model = ScriptFilePath(props, ScriptGetPedCollisionObjectFileName(i));
        auto object = std::make_unique<EISceneObject>(&game_, terrain_.engine, model ? model->string().c_str() : "",
                                                      textures.c_str(), false);
        object->SetPlayOnce(true);
        // Listed but not drawn: the ride shows an object while a rider stands at it.
        if (engine) object->AddToRenderList(false);
        if (const std::string sound = ScriptGetPedCollisionObjectSoundFileName(i); !sound.empty())
            if (const auto file = ScriptFilePath(folder, sound)) object->LoadSound(file->string().c_str());
        if (engine) engine->ScriptProps[static_cast<std::size_t>(i)] = {i, object.get()};
        terrain_.scriptProps.push_back(std::move(object));
    }
}

}  // namespace mv2::world
