/*
 * Lets tests build riders without a rendering device. FakeBikeServices and ScriptedRandom install
 * themselves as the global services and random generator for as long as they live, and
 * EmptyBikeRecords owns the data structs whose addresses a rider is given. All three must
 * therefore outlive the riders made with them, and a test steers a rider by changing their public
 * fields.
 */
#pragma once

#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/equipment_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/personal_data_struct.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_random.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace mv2::riders::testing {

// The engine around the riders, as a test sets it up: its own records, a course
// length, the rider table and this computer's multiplayer slot.
class FakeBikeServices : public EIBikeServices {
public:
    // Keep one instance at a time: a second takes the first one's place, and destroying either
    // leaves null set.
    FakeBikeServices() { Set(this); }
    ~FakeBikeServices() override { Set(nullptr); }

    const _GlobalDataStruct* GlobalData() const override { return &global; }
    const _PersonalDataStruct* PersonalData() const override { return &personal; }
    float GetCourseLength(int) const override { return courseLength; }
    EIBike* GetBike(int slot) const override { return slot >= 0 && slot < 32 ? bikes[slot] : nullptr; }
    // The default mySlot of -1 matches no slot from 0 up.
    bool IsMyMultiplayerSlot(int slot) const override { return slot == mySlot; }
    bool OnlineRaceRunning() const override { return onlineRace; }
    bool RiderShadowsHidden() const override { return shadowsHidden; }
    const _EquipmentStruct* EquipmentData() const override { return &equipment; }
    // An index outside 0 to 20 answers -1, the same value as a grade whose speed the test has not
    // set.
    float GradeSpeed(int index) const override { return index >= 0 && index < 21 ? gradeSpeeds[index] : -1; }
    std::int64_t NetworkHalfPingMs() const override { return halfPingMs; }
    int EquipmentDeviceType() const override { return deviceType; }
    void SetActivityLevel(int level) override { activityLevels.push_back(level); }

    _GlobalDataStruct global;
    _PersonalDataStruct personal;
    _EquipmentStruct equipment;
    std::array<float, 21> gradeSpeeds = MakeGradeSpeeds();
    std::int64_t halfPingMs = 0;
    int deviceType = 0;
    std::vector<int> activityLevels;
    float courseLength = 1000;
    std::array<EIBike*, 32> bikes{};
    int mySlot = -1;
    bool onlineRace = false;
    bool shadowsHidden = false;

private:
    static std::array<float, 21> MakeGradeSpeeds() {
        // Left uninitialised by its declaration, hence the fill before it is returned.
        std::array<float, 21> speeds;
        speeds.fill(-1);
        return speeds;
    }
};

// A generator that gives the values queued, then 0; seeding changes nothing.
class ScriptedRandom : public RiderRandom {
public:
    ScriptedRandom() { Set(this); }
    ~ScriptedRandom() override { Set(nullptr); }
    int Next() override {
        // With 0 as the fallback, Below gives 0 for any range, so a test queues only the values it
        // cares about.
        if (values.empty()) return 0;
        const int v = values.front();
        values.pop_front();
        return v;
    }
    void SeedFromClock() override {}
    std::deque<int> values;
};

// Records for riders built without a rendering device: only their fields.
struct EmptyBikeRecords {
    _GameStruct game;
    _CourseDataStruct course;
    _CharacterDataStruct character;

    std::unique_ptr<EIBike> make(int sport, int charStyle, int boatType, int slot,
                                 BikeControlMode mode = BikeControlMode::BySpeed) {
        // Both values go into the shared records before the rider is built. Riders made earlier
        // from the same object point to these records too, so they see the change.
        course.CharStyle = charStyle;
        character.BikeType = boatType;
        return std::make_unique<EIBike>(sport, mode, slot, nullptr, &game, &course, &character, 0, false, nullptr,
                                        nullptr, "", nullptr);
    }
};

}  // namespace mv2::riders::testing
