#pragma once

#include <cstdint>

class EIBike;
class MV2Game;

namespace mv2::core {

// The distance to the rider ahead as the machine takes it: whole centimetres, and
// 65535 ("nobody within range") for everything beyond 65500 or not a distance.
uint16_t LeaderDistanceCentimetres(float feet);
// The entry of the per-grade speed table for a grade in percent: its whole part + 10,
// held to 0..20.
int GradeTableIndex(float grade);
// How far `other` rides ahead of `own` along the course (negative: behind), from the
// riders' total distances and, when they are close, from their lap distances across
// the line. On the skating style the second skater started half a lap away.
float CourseGap(const EIBike& own, const EIBike& other, float courseLength, bool skating);
// The user's distance to the nearest rider ahead (ft), at most 2149.
float DistanceToRiderAhead(int ownSlot, float courseLength, bool skating);

// The grade and the leader distance to the machine: with a followed rider, a connected
// machine and the user's bike; else the camera's grade is shown.
void SendGradeAndLeaderDistance(MV2Game& engine);
// The start countdown's overlays and sounds by the frame clock, each sound once.
void RunStartCountdown(MV2Game& engine);
// The countdown to the end of the warm-up.
void RunWarmupCountdown(MV2Game& engine);
// A race restart puts every rider back on the start (not while the user's lies
// crashed), the camera target with the user's.
void RestartRidersAtStart(MV2Game& engine);
// A race restart asked for this frame (or the crashed rider put back on the road).
// False when the frame's drawing ends here.
bool ServeRaceRestart(MV2Game& engine);

}  // namespace mv2::core
