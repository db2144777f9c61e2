// Course scripts ("Triggers.gm", "Peds.gm"): compiled, run in their sandbox, and
// called the way the engine calls them, with the trigger manager over their answers.
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "fuzz/fuzz_target.h"
#include "tools/coursegen/course_scripts.h"

namespace {

// A short budget, so that an input that loops costs milliseconds, not seconds.
constexpr mv2::core::CourseScriptMachine::Limits kLimits{20'000, 4u << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built anew for each input, so that what one script leaves behind does not reach the next.
    CourseScripts scripts(kLimits);
    // The same bytes go out under both names, so one input is tried as a trigger script and as a
    // pedestrian script.
    const std::string triggers = mv2::fuzz::writeScratchFile("Triggers.gm", std::span(data, size));
    const std::string pedestrians = mv2::fuzz::writeScratchFile("Peds.gm", std::span(data, size));
    const std::string folder = mv2::fuzz::scratchFolder() + "/";
    if (scripts.LoadScriptFile(triggers, kTriggerScript)) {
        TriggerManager manager(nullptr, nullptr, 0, scripts, LoadBareModelProp);
        manager.CreateTriggerObjects(folder);
        manager.LoadTargetObject(folder, folder);
        manager.Reset();
        for (int frame = 0; frame < 4; ++frame) {
            manager.ApplyPendingTrigger();
            // Over the four frames the first argument runs 1, 1, 0, 1 and the second -1, 0, 1, 2,
            // so the manager also sees a negative value.
            manager.TakeRiderHit(frame % 3 == 2 ? 0 : 1, frame - 1);
            manager.ShowTriggers(frame % 2 == 0);
            manager.UpdateTargetProp(0.02f);
        }
        manager.Finish();
        scripts.GetTriggerTargetFileName();
        scripts.GetStartSoundFileName();
    }
    // Tried whether or not the trigger script loaded.
    if (scripts.LoadScriptFile(pedestrians, kPedestrianScript)) {
        const int objects = scripts.InitPedCollisionObjects();
        // The count is the script's own answer: 1000 still costs three rounds, and zero or less
        // costs none.
        for (int i = 0; i < 3 && i < objects; ++i) {
            scripts.GetPedCollisionObjectFileName(i);
            scripts.GetPedCollisionObjectSoundFileName(i);
        }
        scripts.GetPedCollisionActionTimeout();
        scripts.OnPedCollision(0, 1, 0);
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // Two awkward scripts join the generated ones. The first answers with fractions, a
    // 300-character string and 2^40, which is past a 32-bit int. The second has an InitTriggers
    // that never returns by itself, so the budget has to end it, and tries to make lookups of
    // missing globals raise an error.
    return {bytesOf(mv2::coursegen::gateTriggerScript(3)), bytesOf(mv2::coursegen::pedestrianScript(2, 1.5f)),
            bytesOf("function OnTrigger(i) SetActiveTrigger(i + 0.5, string.rep('x', 300)) end\n"
                    "function GetCurrentTrigger() return 2^40 end function InitTriggers() return 2.9 end\n"
                    "function OnPedCollision(b, p) Bike_Ped_Collision(b, p) end\n"),
            bytesOf("function InitTriggers() while true do end end\n"
                    "setmetatable(_G, {__index = function() error('no') end})\n")};
}
