/*
 * Turns the session's player table into the participant rows, times riders from a countdown,
 * records their rides and lets two ghosts replay the fastest saved performances. Restart sets the
 * start times and opens the recordings; UpdateRace then runs once a tick and drives the rest. A
 * finished ride goes to a file, and once the last recording is used up LoadBestTimes searches the
 * folder again and may give the ghosts new rides. Clock values are in milliseconds, ghost
 * distances in feet and the start position in miles.
 */
#include "mainapp/src/server/lan_race.h"

#include "mainapp/src/server/race_files.h"

#include <cstdlib>
#include <ctime>
#include <system_error>

#include <sys/stat.h>

namespace mv2::mainapp {

namespace fs = std::filesystem;
using mv2::mp::CopyText;

namespace {

constexpr float kFeetPerMile = 5280.0f;
// 5280 feet over 3600 seconds: 15 mph is 22 feet per second.
constexpr float kFeetPerSecondPerMph = 1.4666667f;
// Ghosts start a quarter second before the riders, as the riders' own countdown
// leaves them a moment to react.
constexpr uint32_t kGhostCountdownMs = 2750;
constexpr uint32_t kRiderCountdownMs = 3000;
constexpr int kStatusFinished = 2;

// Odd is male, even is female, the same parity FindGhosts uses to match a record to ghost 0
// (female) or 1 (male).
const char* GenderText(int gender) { return gender % 2 ? "male" : "female"; }

std::string TextureText(const std::string& path) { return path.empty() ? LanRace::kDefaultTexture : path; }

// The local date of a time as year * 10000 + month * 100 + day.
int LocalDate(time_t t, std::tm* out = nullptr) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets below. Two times fall on the
    // same local day exactly when their results are equal, which is how LoadBestTimes filters for
    // today.
    std::tm tm{};
    localtime_r(&t, &tm);
    if (out) *out = tm;
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

}  // namespace

// The engine is kept by reference and must outlive this object. The form callback is kept too and
// called anew at each use, so edits in the window take effect without being pushed here.
LanRace::LanRace(const ServerEngine& engine, fs::path sessionRoot, std::function<RaceFormValues()> form)
    : engine_(engine), sessionRoot_(std::move(sessionRoot)), form_(std::move(form)) {}

LanRace::~LanRace() = default;

// The empty name is a signal as well as a blank: UpdateRace takes a row without a name for a
// participant who has just appeared.
ParticipantRow LanRace::ResetRow(int slot) {
    return {std::to_string(slot + 1), "", "female", "0.000 miles", "0.00 mph", "0:00:00.00", kDefaultTexture,
            kDefaultTexture};
}

// The range test comes first, so a ghost's slot of -1 can be passed in without indexing the table.
bool LanRace::Occupied(int slot) const {
    return mv2::mp::IsSlot(slot) && players_[slot].port != 0 && players_[slot].name[0] != '\0';
}

fs::path LanRace::CurrentFolder() const {
    return BestTimesFolder(sessionRoot_, currentCourseIndex, startAt, raceDistance);
}

LanRace::Ghost* LanRace::GhostAt(int slot) {
    for (Ghost& g : ghosts_)
        if (g.slot == slot) return &g;
    return nullptr;
}

// A ghost whose slot still holds its record is left alone; otherwise the first matching slot is
// taken. With no match the old slot number stays, so callers still have to test Occupied and
// IsGhost before using it.
void LanRace::FindGhosts() {
    for (int ghost = 0; ghost < 2; ++ghost) {
        Ghost& g = ghosts_[ghost];
        auto isThisGhost = [&](int s) { return Occupied(s) && IsGhost(s) && players_[s].gender % 2 == ghost; };
        if (isThisGhost(g.slot)) continue;
        for (int s = 0; s < kSlots; ++s)
            if (isThisGhost(s)) {
                g.slot = s;
                break;
            }
    }
}

void LanRace::ResetGhostState(Ghost& ghost) {
    ghost.state = GhostState{};
    // The start is in miles and the state in feet: a start at 0.5 puts all three distances at
    // 2640.
    for (float& d : ghost.state.distance) d = startAt * kFeetPerMile;
}

// Must run before startAt is changed for the new course, as the ghosts are reset to the current
// one. Textures are moved aside with a map from each rider's name to the old slot; of two riders
// with the same name, the later slot wins.
void LanRace::PrepareNewCourse() {
    for (Ghost& g : ghosts_) g.playback.reset();
    // Zeroed together with the playbacks, because SetGhostRider takes one off the count for a
    // ghost that still has a playback.
    ghostCount_ = 0;
    savedTextures_ = textures_;
    textures_ = {};
    courseParticipants_.clear();
    for (int s = 0; s < kSlots; ++s)
        if (Occupied(s) && !IsGhost(s)) courseParticipants_[players_[s].name] = s;
    saved_.fill(false);
    for (Ghost& g : ghosts_) {
        ResetGhostState(g);
        g.limitMs = kNoGhostLimitMs;
    }
}

void LanRace::Restart(uint32_t now) {
    recordings_.clear();
    for (int s = 0; s < kSlots; ++s) {
        if (!Occupied(s)) continue;
        PlayerRecord& r = players_[s];
        r.statusWord = 0;
        if (IsGhost(s)) {
            // With now at 10000, ghosts start at 12750 and riders at 13000.
            raceStart_[s] = now + kGhostCountdownMs;
            if (Ghost* g = GhostAt(s); g && g->playback) g->limitMs = g->finishTimeMs;
        } else {
            r.finishWord = 0;
            raceStart_[s] = now + kRiderCountdownMs;
        }
        lastTick_[s] = now;
    }
    for (Ghost& g : ghosts_) ResetGhostState(g);
    saved_.fill(false);
    // Recordings are opened for the riders present at this moment. Someone who joins later has
    // none, so that ride is shown but leaves no performance file.
    for (int s = 0; s < kSlots; ++s)
        if (Occupied(s) && !IsGhost(s))
            if (auto recording = RaceHistory::Create(engine_)) recordings_[s] = std::move(recording);
    for (Ghost& g : ghosts_)
        if (g.playback) g.playback->Rewind();
    raceRunning = true;
}

void LanRace::CarryTextures(int slot) {
    ParticipantRow& row = rows_[slot];
    if (savedTextures_) {
        // The slot may differ on the new course, so the name finds the old one. The entry is
        // erased once used, and the saved textures are released when no rider is left to claim
        // them.
        auto found = courseParticipants_.find(players_[slot].name);
        if (found != courseParticipants_.end()) {
            textures_[slot] = (*savedTextures_)[found->second];
            courseParticipants_.erase(found);
        }
        if (courseParticipants_.empty()) savedTextures_.reset();
    }
    row[6] = TextureText(textures_[slot].rider);
    row[7] = TextureText(textures_[slot].bike);
}

void LanRace::SendGhostAvatars(int to) {
    const RaceFormValues values = form_();
    for (int ghost = 0; ghost < 2; ++ghost) {
        const int s = ghosts_[ghost].slot;
        if (!Occupied(s) || !IsGhost(s)) continue;
        PlayerRecord& r = players_[s];
        char rider[260], bike[260];
        CopyText(rider, values.ghostTextures[ghost].rider.c_str());
        CopyText(bike, values.ghostTextures[ghost].bike.c_str());
        engine_.HostSendChangePlayer(s, r.gender, 0, r.name, rider, bike, to);
    }
}

// Repeated on each tick before the start, which holds the ghost at the start position with speed
// 0.
void LanRace::SendGhostAtStart(int slot, Ghost& ghost) {
    ResetGhostState(ghost);
    const float d = ghost.state.distance[0];
    engine_.MPSendClientData(slot, 0, d, d, d, nullptr, 0, 0);
}

// Moves the ghost by speed times tick length: 20 mph over 0.02 s adds about 0.587 feet. Without a
// playback nothing is sent and the elapsed time comes back unchanged.
uint32_t LanRace::RideGhost(int slot, Ghost& g, uint32_t elapsed, float dt) {
    PlayerRecord& r = players_[slot];
    GhostState& st = g.state;
    if (g.playback) {
        g.playback->StateAt(static_cast<float>(elapsed) / 1000.0f, st.speed, st.sample[0], st.sample[1]);
        const float step = dt * st.speed * kFeetPerSecondPerMph;
        // The status changes along with the send, so the finish time goes out once per race. With
        // a limit of 600000, a tick at 600015 reports 600.0 seconds, and the line below holds the
        // displayed clock at 600000 from then on.
        if (r.statusWord != kStatusFinished && elapsed >= static_cast<uint32_t>(g.limitMs)) {
            r.statusWord = kStatusFinished;
            engine_.HostSendClientFinishTime(slot, static_cast<float>(g.limitMs) / 1000.0f);
        }
        if (r.statusWord == kStatusFinished) elapsed = static_cast<uint32_t>(g.limitMs);
        for (float& d : st.distance) d += step;
        engine_.MPSendClientData(slot, st.speed, st.distance[0], st.distance[1], st.distance[2], nullptr, st.sample[0],
                                 st.sample[1]);
    }
    r.speed = st.speed;
    r.lapDistance = st.distance[0];
    r.rideDistance = st.distance[1];
    return elapsed;
}

void LanRace::UpdateRace(uint32_t now, float dt) {
    // Slots can have moved since the last tick, and the loop below looks ghosts up by slot.
    FindGhosts();
    int highest = -1, occupied = 0, live = 0;
    for (int j = 0; j < kSlots; ++j) {
        if (!Occupied(j)) {
            // Clearing the start time and the row makes the next occupant of this slot count as a
            // newcomer.
            lastTick_[j] = raceStart_[j] = 0;
            if (j < static_cast<int>(rows_.size())) rows_[j] = ResetRow(j);
            continue;
        }
        highest = j;
        const bool ghost = IsGhost(j);
        while (static_cast<int>(rows_.size()) < j + 1) rows_.push_back(ResetRow(static_cast<int>(rows_.size())));
        lastTick_[j] = now;
        ++occupied;
        if (!ghost) ++live;
        // Zero means no start time yet. A rider who joins during a race is timed from this tick,
        // without a countdown.
        if (raceStart_[j] == 0) raceStart_[j] = now;

        PlayerRecord& r = players_[j];
        ParticipantRow& row = rows_[j];
        // Has to come before the name is written into the row, since the empty name is what marks
        // the newcomer.
        if (row[1].empty()) {
            // Just appeared: its textures follow it from the last course, and it
            // learns what the ghosts look like.
            CarryTextures(j);
            if (!ghost) SendGhostAvatars(j);
        }
        row[1] = r.name;
        row[2] = GenderText(r.gender);
        Ghost* g = ghost ? GhostAt(j) : nullptr;

        std::string time = "0:00:00.00";
        if (!raceRunning) {
            if (g) SendGhostAtStart(j, *g);
            row[3] = "0.000 miles";
        } else if (now < raceStart_[j]) {
            row[3] = "0.000 miles";
            time = CountdownText(raceStart_[j] - now);
            r.statusWord = 0;
            if (g) SendGhostAtStart(j, *g);
            if (!ghost) r.finishWord = 0;
        } else if (!ghost && r.statusWord == kStatusFinished && r.finishWord != 0) {
            time = FormatRaceTime(r.finishWord);
            if (!saved_[j]) {
                saved_[j] = true;
                SavePerformanceFiles(j, time, r.finishWord);
            }
        } else {
            // Cannot wrap, as the countdown branch has already taken the times before the start.
            uint32_t elapsed = now - raceStart_[j];
            if (g) {
                elapsed = RideGhost(j, *g, elapsed, dt);
            } else if (!ghost) {
                auto recording = recordings_.find(j);
                if (recording != recordings_.end())
                    recording->second->AddSample(r.speed, static_cast<float>(elapsed) / 1000.0f);
            }
            row[3] = MilesText(r.rideDistance);
            time = FormatRaceTime(elapsed);
        }
        row[4] = SpeedText(r.speed);
        row[5] = time;
    }
    occupiedCount_ = occupied;
    liveRiderCount_ = live;
    while (static_cast<int>(rows_.size()) > highest + 1) rows_.pop_back();
}

// Picks the fastest file for each gender. A ghost is replaced when force is set or its best file
// is a different one, so an unforced call leaves a ghost riding the same file undisturbed.
void LanRace::LoadBestTimes(const fs::path& folder, bool force) {
    const RaceFormValues values = form_();
    const int today = LocalDate(std::time(nullptr));
    struct Best {
        std::optional<PerformanceName> name;
        std::string file;
        time_t written = 0;
    } best[2];
    // With the error code a missing folder ends the loop at once instead of throwing, and both
    // ghosts are then set up without a performance.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".m2p" || !it->is_regular_file(ec)) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        // Performance files are written once, so their last write is their creation.
        if (values.todayOnly && LocalDate(info.st_mtime) != today) continue;
        std::optional<PerformanceName> p = ParsePerformanceName(path.filename().string());
        if (!p) continue;
        Best& b = best[p->female ? 0 : 1];
        if (!b.name || p->FasterThan(*b.name)) b = {p, path.filename().string(), info.st_mtime};
    }
    int limit[2];
    bool forced[2] = {force, force};
    for (int ghost = 0; ghost < 2; ++ghost) {
        const Best& b = best[ghost];
        if (b.name) {
            const std::string path = (folder / b.file).string();
            if (path != bestPath_[ghost]) forced[ghost] = true;
            // Stored before SetGhostRider is called, which loads the playback from this path.
            bestPath_[ghost] = path;
            bestTimes_.time[ghost] = b.name->TimeText();
            bestTimes_.fastest[ghost] = b.name->TimeText() + " - " + b.name->rider;
            std::tm tm{};
            LocalDate(b.written, &tm);
            char date[48];
            std::snprintf(date, sizeof date, "%d-%02d-%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
            bestTimes_.date[ghost] = date;
            limit[ghost] = static_cast<int>(b.name->Milliseconds());
        } else {
            bestPath_[ghost].clear();
            bestTimes_.time[ghost] = "0:00:00.00";
            bestTimes_.fastest[ghost].clear();
            bestTimes_.date[ghost].clear();
            limit[ghost] = kNoGhostLimitMs;
        }
    }
    SetGhostRider(0, limit[0], forced[0]);
    SetGhostRider(1, limit[1], forced[1]);
    // The table shows the ghosts as the session holds them now.
    engine_.MPGetNewPlayerList(players_.data());
    FindGhosts();
}

// Searches from the count of live riders upward: with three, slot 3 is tried first. The other
// ghost's slot is skipped even while its record is not in the table yet. Returns -1 when nothing
// is free.
int LanRace::FreeGhostSlot(int ghost) const {
    for (int s = liveRiderCount_; s < kSlots; ++s)
        if (!Occupied(s) && s != ghosts_[1 - ghost].slot) return s;
    return -1;
}

// Settles the slot first, then rebuilds the playback. A ghost already in the table is kept as it
// is unless forced; a forced one is removed and added again in the same slot.
void LanRace::SetGhostRider(int ghost, int limitMs, bool force) {
    Ghost& g = ghosts_[ghost];
    int slot = g.slot;
    if (Occupied(slot) && IsGhost(slot)) {
        if (!force) return;
        engine_.HostRemovePlayer(slot);
    } else if (!Occupied(slot) && slot >= liveRiderCount_ && slot != ghosts_[1 - ghost].slot) {
        // The slot it was given is still free for it.
    } else {
        // Never in a real participant's slot.
        slot = FreeGhostSlot(ghost);
    }
    if (g.playback) --ghostCount_;
    g.playback.reset();
    g.finishTimeMs = 0;
    g.slot = slot;
    if (slot < 0) return;

    PlayerRecord& r = players_[slot];
    // A limit of 0 leaves the slot without a ghost: clearing the port and the name makes Occupied
    // false.
    if (limitMs == 0) {
        r.address = 0;
        r.port = 0;
        r.gender = 0;
        r.bikeType = 0;
        r.ready = 0;
        r.name[0] = '\0';
        r.equipmentId = 0;
        return;
    }
    // The port is not filled in here; LoadBestTimes fetches the table again after both ghosts are
    // set.
    CopyText(r.name, kGhostNames[ghost]);
    r.slot = slot;
    r.gender = ghost;
    r.bikeType = 0;
    r.ready = 1;
    const RaceFormValues values = form_();
    char name[101], rider[260], bike[260];
    CopyText(name, kGhostNames[ghost]);
    CopyText(rider, values.ghostTextures[ghost].rider.c_str());
    CopyText(bike, values.ghostTextures[ghost].bike.c_str());
    engine_.HostSendAddNewPlayer(slot, ghost, 0, name, rider, bike);
    g.playback = RaceHistory::Create(engine_);
    if (!g.playback) return;
    if (!bestPath_[ghost].empty()) g.playback->Load(bestPath_[ghost]);
    g.playback->Rewind();
    // Takes effect at the next Restart, which copies it into limitMs.
    g.finishTimeMs = limitMs;
    ++ghostCount_;
}

// Does nothing for a slot without a recording. The start and distance are read from the window
// again, so they decide the folder the file goes to.
void LanRace::SavePerformanceFiles(int slot, const std::string& timeText, int64_t finishMs) {
    auto recording = recordings_.find(slot);
    if (recording == recordings_.end()) return;
    const RaceFormValues values = form_();
    startAt = static_cast<float>(std::atof(values.restartStartAt.c_str()));
    raceDistance = static_cast<float>(std::atof(values.raceDistance.c_str()));
    const fs::path folder = CurrentFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const PlayerRecord& r = players_[slot];
    if (auto file = FreePerformanceFile(folder, timeText, r.gender, r.name))
        recording->second->Save(file->string(), static_cast<float>(finishMs) / 1000.0f);
    // Dropped whether or not a free file name was found. The last one to go triggers the new
    // search for best times.
    recordings_.erase(recording);
    if (recordings_.empty()) LoadBestTimes(folder, false);
}

}  // namespace mv2::mainapp
