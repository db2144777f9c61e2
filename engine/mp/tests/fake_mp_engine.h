/*
 * Replaces the engine with plain memory, so that a test can set up what the manager reads and look
 * up afterwards what it did. Settings, bikes and characters are public fields that the overrides
 * return or change; applied states, added and removed bikes, finish times, voice packets and log
 * lines are kept in containers. GetBike ties the two sides together: an entry in bikes counts only
 * below game.bikeCount, so the methods that add a rider raise that count too. The registry readers
 * do nothing.
 */
#pragma once

#include "engine/mp/game_messages.h"
#include "engine/mp/mp_engine.h"
#include "platform/net/byte_order.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace mv2::mp::testing {

// The engine as the multiplayer manager sees it: settings records in memory, riders
// as plain entries, and a record of every call that matters to a test.
class FakeMPEngine final : public MPEngine {
public:
    struct AppliedState {
        int bike;
        uint64_t headerTime;
        MV2LiveState state;
        // Read from the last eight bytes of the 96-byte message, whereas headerTime comes from its
        // start.
        uint64_t age;
    };
    struct AddedBike {
        int slot;
        std::string name, texture;
        int bikeType, gender;
        float startDistance;
    };

    MPGlobalSettings global;
    MPGameSettings game;
    MPCourseSettings course;
    std::map<int, MPCharacter> characters;
    std::map<int, MPBikeView> bikes;
    bool riders = false;
    bool frameTimer = false;
    int loadingProgress = 0;
    int timeOfDay = 12 * 3600;
    std::vector<AppliedState> applied;
    std::vector<AddedBike> added;
    std::vector<int> removed;
    // Holds one value per bike: a later finish time for the same bike replaces the earlier one.
    std::map<int, float> finishTimes;
    std::vector<std::pair<int, uint32_t>> statusEvents;
    std::vector<std::string> log;
    // The voice the session handed over, and the program's voice handles.
    std::vector<std::pair<int, std::vector<uint8_t>>> voicePackets;
    std::vector<std::vector<uint8_t>> playerLists;  // the host's lobby lists
    MPVoiceRoad voiceRoad;
    int gameSocket = 0;
    int beeps = 0;

    // The user's own rider at a slot, riding.
    void PutOwnRider(int slot) {
        riders = true;
        // Raises the count but never lowers it: slot 3 turns a count of 0 into 4 and leaves 32
        // alone. Without this, GetBike would hide the new rider.
        game.bikeCount = std::max(game.bikeCount, slot + 1);
        bikes[slot].controlMode = kControlOwnRider;
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Returns copies in order of arrival, so the result stays valid while later passes add to
    // applied. The result is a temporary at the call: take back() by value, and only when a state
    // has been applied.
    std::vector<AppliedState> AppliedTo(int bike) const {
        std::vector<AppliedState> out;
        for (const auto& a : applied)
            if (a.bike == bike) out.push_back(a);
        return out;
    }

    MPGlobalSettings& Global() override { return global; }
    MPGameSettings& Game() override { return game; }
    MPCourseSettings& Course() override { return course; }
    MPCharacter Character(int slot) override { return characters[slot]; }
    void SetSettingsSport(int sport) override { game.sport = sport; }
    void ReadRegistryGlobalData() override {}
    void ReadRegistryPersonalData(int) override {}
    void ReadRegistryGameData() override {}
    void ReadRegistryCourseData() override {}
    void ReadRegistryCharacterData() override {}
    bool ReadCourseDisplayName(int, int) override { return true; }

    bool RidersExist() override { return riders; }
    std::optional<MPBikeView> GetBike(int bike) override {
        auto it = bikes.find(bike);
        // An entry at or above the count is hidden even though it exists: bikes[5] is not seen
        // while bikeCount is 5.
        if (it == bikes.end() || bike >= game.bikeCount) return std::nullopt;
        return it->second;
    }
    void AddAdditionalLiveBike(int slot, const std::string& name, int bikeType, int gender, const std::string& texture,
                               float startDistance) override {
        added.push_back({slot, name, texture, bikeType, gender, startDistance});
        // A fresh view replaces whatever stood at the slot, so a grade set there earlier goes back
        // to its default.
        bikes[slot] = MPBikeView{};
        bikes[slot].controlMode = kControlNetworkRider;
        characters[slot] = {name, gender, bikeType};
        game.bikeCount = std::max(game.bikeCount, slot + 1);
    }
    void RemoveLiveBike(int slot) override {
        removed.push_back(slot);
        // The request is recorded even for the own slot, but the own rider stays on the course.
        // DeleteBike has no such exception and keeps no record.
        if (slot != game.ownMultiplayerSlot) bikes.erase(slot);
    }
    void DeleteBike(int bike) override { bikes.erase(bike); }
    void SetBikeControlMode(int bike, int mode) override { bikes[bike].controlMode = mode; }
    void SetBikeRiderName(int, const std::string&) override {}
    void ResetBikeToDistance(int, float) override {}
    void SetBikeFinishTime(int bike, float seconds) override { finishTimes[bike] = seconds; }
    void ApplyNetworkState(int bike, const uint8_t* message, size_t length) override {
        // Bytes 1 to 8 are the header time, the state starts at byte 10 and the age fills bytes 88
        // to 95, so any other length is dropped before it is read.
        if (length != 96) return;
        AppliedState a{bike, net::GetU64(message + 1), {}, net::GetU64(message + 88)};
        std::memcpy(&a.state, message + 10, sizeof a.state);
        applied.push_back(a);
    }
    void ClearPerBikeEntry(int) override {}
    void RemeasureRiderNames() override {}
    bool FrameTimerRunning() override { return frameTimer; }
    int CourseLoadingProgress() override { return loadingProgress; }

    void ProcessGameSpyCreatePlayer(int, const char*, const char*) override {}
    void ProcessGameSpyDeletePlayer(int) override {}
    void ProcessGameSpyVOIP(int slot, const uint8_t* data, int length) override {
        voicePackets.push_back({slot, std::vector<uint8_t>(data, data + length)});
    }
    MPVoiceRoad VoiceRoad() override { return voiceRoad; }
    void SetGameSocket(int socket) override { gameSocket = socket; }
    void ProcessGameSpyPlayerList(const uint8_t* data, int length) override {
        playerLists.emplace_back(data, data + length);
    }

    void WarningBeep() override { ++beeps; }
    void ReportStatusEventCode(int type, uint32_t code) override { statusEvents.push_back({type, code}); }
    int TimeOfDaySeconds() override { return timeOfDay; }
    void DebugLog(const std::string& line) override { log.push_back(line); }
    void ConsoleLog(const std::string& line) override { log.push_back(line); }
};

}  // namespace mv2::mp::testing
