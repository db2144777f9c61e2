/*
 * Builds two Lua scripts as text and stores them as files in a course folder. Each builder puts
 * its numbers into the first lines as Lua locals and appends a fixed raw string, so the functions
 * below read those locals instead of having values pasted into them. The scripts hold their own
 * state and call back to the host through functions they don't define, such as SetActiveTrigger.
 */
#include "tools/coursegen/course_scripts.h"

#include <fstream>

namespace mv2::coursegen {

// Gates count from 0 in the script and from 1 in the goal text. With 3 gates, entering gate 0
// makes current 1 and shows "Ride through gate 2 of 3"; entering gate 2 makes current 3, which
// ends the goals. Entering a gate out of turn changes nothing.
std::string gateTriggerScript(int gates) {
    return "local count = " + std::to_string(gates) + R"(
local current = 0
local function goal(i) return "Ride through gate " .. (i + 1) .. " of " .. count end
function InitTriggers() return count end
function ResetTriggers() current = 0 return current end
function GetGoalTextDisplayTimeout() return 5.0 end
function GetCurrGoalText() return goal(current) end
function GetCurrentTrigger() return current end
function GetTriggerTargetFileName() return "Target.dff" end
function GetTriggerFileName(i) return "Gate" .. i .. ".dff" end
function GetTriggerSoundFileName(i) return "Gate" .. i .. ".wav" end
function GetStartSoundFileName() return "Start.wav" end
function SetTriggerPositionAndRadius(i, x, y, z, radius) end
function OnTrigger(i)
    if i ~= current then return end
    current = current + 1
    if current >= count then
        AllGoalsFinished("All " .. count .. " gates passed")
    else
        SetActiveTrigger(current, goal(current))
    end
end
)";
}

// The hold time is written with six decimals, 2.5 as "2.500000". With 3 objects, pedestrian 5
// plays object 2; the count check keeps the modulo from dividing by zero.
std::string pedestrianScript(int objects, float holdSeconds) {
    return "local count = " + std::to_string(objects) + "\nlocal hold = " + std::to_string(holdSeconds) + R"(
function InitPedCollisionObjects() return count end
function GetPedCollisionObjectFileName(i) return "Obstacle" .. i .. ".dff" end
function GetPedCollisionObjectSoundFileName(i) return "Obstacle" .. i .. ".wav" end
function GetPedCollisionActionTimeout() return hold end
function OnPedCollision(bike, pedestrian, unused)
    if count > 0 then Bike_Ped_Collision(bike, pedestrian, pedestrian % count) end
end
)";
}

bool writeCourseScripts(const std::filesystem::path& folder, int gates, int objects, float holdSeconds) {
    std::ofstream triggers(folder / "Triggers.gm", std::ios::binary);
    triggers << gateTriggerScript(gates);
    std::ofstream pedestrians(folder / "Peds.gm", std::ios::binary);
    pedestrians << pedestrianScript(objects, holdSeconds);
    // Closing flushes the buffered text, so a failed write shows in good() only after this.
    triggers.close();
    pedestrians.close();
    return triggers.good() && pedestrians.good();
}

}  // namespace mv2::coursegen
