#pragma once

#include <cstdint>
#include <string>

// The current user's profile. Its name also names the registry subkey below which
// every record keeps its per-profile values.
struct _PersonalDataStruct {
    std::string ProfileName;
    int32_t AutoSave = 0;
    int32_t SaveLocType = 0;  // 0 the default folder, otherwise SaveFolder
    std::string SaveFolder;
    int32_t SampleRate = 0;
    bool ShowGraph = false;
    // Heads-up display lines shown per sport.
    bool StatBikeSpeed = false;
    bool StatBikeTime = false;
    bool StatBikeDistance = false;
    bool StatBikeLap = false;
    bool StatBikeHR = false;
    bool StatBikeCadence = false;
    bool StatBikePower = false;
    bool StatBikeGear = false;
    bool StatBikeGrade = false;
    bool StatBikeAlt = false;
    bool StatRunSpeed = false;
    bool StatRunTime = false;
    bool StatRunDistance = false;
    bool StatRunLap = false;
    bool StatRunHR = false;
    bool StatRunGrade = false;
    bool StatRunAlt = false;
    bool StatRowSpeed = false;
    bool StatRowTime = false;
    bool StatRowDistance = false;
    bool StatRowLap = false;
    bool StatRowHR = false;
    bool StatRowCadence = false;
    bool StatRowPower = false;
    bool StatRowPace = false;
    bool StatRowMeters = false;
    int32_t NumInLeaderBoard = 0;
    bool LiveOnlyInLeaderBoard = false;
    bool PacerLabels = false;
    bool PacerSpeed = false;
    bool DirArrow = false;
    int32_t UserWeight = 0;  // pounds
    int32_t Gender = 0;
    int32_t Birthday = 0;     // year x 1000 + day of the year
    int32_t HRHiTarget0 = 0;  // heart-rate zones, beats per minute
    int32_t HRHiTarget1 = 0;
    int32_t HRHiTarget2 = 0;
    int32_t HRLoTarget0 = 0;
    int32_t HRLoTarget1 = 0;
    int32_t HRLoTarget2 = 0;
    int32_t FTLastGender = 0;  // fitness-test values, stored as 0
    int32_t FTLastAge = 0;
    int32_t FTLastWeight = 0;
    int32_t FTLastHeight = 0;
    int32_t ActivityLevel = 0;
    int32_t MaxHR = 0;          // 0 = not set
    int32_t DrinkInterval = 0;  // minutes
};
