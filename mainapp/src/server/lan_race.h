#pragma once

#include "engine/mp/records.h"
#include "mainapp/src/server/server_engine.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv2::mainapp {

// A participant's custom textures (at most 259 characters each).
struct SlotTextures {
    std::string rider, bike;
};

// One row of the participant list: number, name, gender, distance, speed, time,
// rider texture, bike texture.
using ParticipantRow = std::array<std::string, 8>;

// What the race reads from the administrator window's fields when it needs them.
struct RaceFormValues {
    SlotTextures ghostTextures[2];  // female, male
    bool todayOnly = true;
    std::string restartStartAt;  // the restart's "at:" edit
    std::string raceDistance;    // the "Race Distance:" edit
};

// What the best-times search found, as the window shows it.
struct BestTimesView {
    std::string time[2] = {"0:00:00.00", "0:00:00.00"};  // female, male
    std::string fastest[2];                              // time and rider name
    std::string date[2];                                 // month-day-year of the file
};

// The race logic of a dedicated LAN server: each tick's update of every
// participant's row (countdown, distance, speed, time), the recording of every
// remote participant's ride and its performance file when the participant
// finishes, the fastest female and male performance of the course's settings, and
// the two ghost riders, "Fastest Female" and "Fastest Male", that the server rides
// by replaying them. The ghosts' slots follow the real participants' slots.
// User-interface thread only.
class LanRace {
public:
    using PlayerRecord = mv2::mp::MV2PlayerRecord;
    static constexpr int kSlots = mv2::mp::kMaxSlots;
    // A ghost without a performance to replay never finishes: 8 hours.
    static constexpr int kNoGhostLimitMs = 28800000;
    static constexpr const char* kDefaultTexture = "{default}";
    static constexpr const char* kGhostNames[2] = {"Fastest Female", "Fastest Male"};

    LanRace(const ServerEngine& engine, std::filesystem::path sessionRoot, std::function<RaceFormValues()> form);
    ~LanRace();

    // ---- the race cycle ----
    // Before a new course: ghosts dropped, textures saved to follow their riders
    // by name, every slot's ghost state at the old start.
    void PrepareNewCourse();
    // The restart's countdown from `now` (recordings begin, ghosts rewound).
    void Restart(uint32_t now);
    // One tick: every slot's row, the ghosts' rides and the finished rides saved.
    void UpdateRace(uint32_t now, float dt);
    // The fastest performances in a best-times folder, and the ghosts that replay them.
    void LoadBestTimes(const std::filesystem::path& folder, bool force);
    void SetGhostRider(int ghost, int limitMs, bool force);
    void SavePerformanceFiles(int slot, const std::string& timeText, int64_t finishMs);

    // ---- shared state ----
    std::array<PlayerRecord, kSlots>& Players() { return players_; }
    std::array<SlotTextures, kSlots>& Textures() { return textures_; }
    const std::vector<ParticipantRow>& Rows() const { return rows_; }
    std::vector<ParticipantRow>& Rows() { return rows_; }
    const BestTimesView& BestTimes() const { return bestTimes_; }
    bool Occupied(int slot) const;
    bool IsGhost(int slot) const { return engine_.IsServer(players_[slot]); }
    std::filesystem::path CurrentFolder() const;
    const std::filesystem::path& SessionRoot() const { return sessionRoot_; }

    int currentCourseIndex = 0;
    bool raceRunning = false;
    float startAt = 0, raceDistance = 0;
    int LiveRiderCount() const { return liveRiderCount_; }
    int OccupiedCount() const { return occupiedCount_; }
    int GhostCount() const { return ghostCount_; }
    bool HasRecording(int slot) const { return recordings_.count(slot) != 0; }
    const std::string& BestPath(int ghost) const { return bestPath_[ghost]; }
    int GhostSlot(int ghost) const { return ghosts_[ghost].slot; }
    int GhostLimit(int ghost) const { return ghosts_[ghost].limitMs; }

    static ParticipantRow ResetRow(int slot);

private:
    struct GhostState {
        float speed = 0;
        float distance[3] = {0, 0, 0};
        int32_t sample[2] = {0, 0};
    };
    // A ghost keeps its slot, its playback, its finish limit and its state
    // together, so they stay together whichever slot the ghost rides in.
    struct Ghost {
        int slot = -1;  // where its record was added; -1 before
        std::unique_ptr<RaceHistory> playback;
        int finishTimeMs = 0;  // the replayed performance's finish
        int limitMs = kNoGhostLimitMs;
        GhostState state;
    };

    Ghost* GhostAt(int slot);
    // The session moves its ghosts up when a participant joins: each ghost is found
    // again by its record (the host's own address and the ghost's gender).
    void FindGhosts();
    int FreeGhostSlot(int ghost) const;
    void CarryTextures(int slot);
    void ResetGhostState(Ghost& ghost);
    void SendGhostAtStart(int slot, Ghost& ghost);
    // The ghost's ride for this tick; the elapsed time it shows.
    uint32_t RideGhost(int slot, Ghost& ghost, uint32_t elapsed, float dt);
    void SendGhostAvatars(int to);

    const ServerEngine& engine_;
    std::filesystem::path sessionRoot_;
    std::function<RaceFormValues()> form_;

    std::array<PlayerRecord, kSlots> players_{};
    std::array<SlotTextures, kSlots> textures_{};
    std::optional<std::array<SlotTextures, kSlots>> savedTextures_;
    std::map<std::string, int> courseParticipants_;
    std::map<int, std::unique_ptr<RaceHistory>> recordings_;
    Ghost ghosts_[2];
    int ghostCount_ = 0;
    int liveRiderCount_ = 0;
    int occupiedCount_ = 0;
    std::array<uint32_t, kSlots> lastTick_{}, raceStart_{};
    std::array<bool, kSlots> saved_{};
    std::vector<ParticipantRow> rows_;
    std::string bestPath_[2];
    BestTimesView bestTimes_;
};

}  // namespace mv2::mainapp
