#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The selected course: the rider's settings for it (registry) and the course's
// description (its section of Courses.txt). Distances are in feet unless stated;
// the stored start position and race distance are in display units (miles, or
// kilometres with metric units). An absent text is empty and an absent list has no
// entries; the counts stay as read when the lists are freed.
struct _CourseDataStruct {
    // ---- settings (registry) ----
    int32_t OptimizedBSP = 0;
    int32_t Laps = 0;
    int32_t WarmupLaps = 0;
    int32_t Reps = 0;
    int32_t UseIntConstantGrade = 0;
    float IntConstantGrade = 0;  // percent; stored as tenths
    int32_t StartAt = 0;         // feet; older form of FStartAt
    int32_t RaceDist = 0;        // feet; older form of FRaceDist
    int32_t RaceTime = 0;        // seconds
    int32_t WarmupTime = 0;      // seconds
    float FStartAt = 0;          // display units
    float FRaceDist = 0;         // display units
    float StartFeet = 0;
    float RaceDistFeet = 0;
    int32_t Drafting = 0;
    int32_t LiveDraftingOnly = 0;
    bool Handlebars = false;
    int32_t POV = 0;        // camera point of view: last digit the mode, 10 and more with the motorcycle camera
    int32_t StoredPOV = 0;  // the rider's choice as stored: 0 first person, 1 third person
    bool Motocam = false;
    int32_t DustTrails = 0;
    int32_t AltPathIndex = 0;  // 0 the main course, n the alternative path n
    int32_t BackClipPercent = 0;
    int32_t BackClipPlane = 0;
    bool LODFading = false;
    int32_t LODWorldspaceErrorFactor = 0;
    int32_t LODFadeRadius = 0;
    int32_t LODMaxLODLevel = 0;
    bool UseBackdrop = false;
    bool FiftyPercentTrees = false;  // stored as "50PercentTrees"
    bool NoLightmaps = false;
    bool NoTreeShadows = false;
    bool NoGrass = false;
    bool ShaderShadows = false;
    std::string DisplayName;

    // ---- description (Courses.txt) ----
    std::string BSP;
    std::string TexturePath;
    std::string HorizonTextures;
    std::string Spline;
    int32_t SquishSpline = 0;
    float Length = 0;
    int32_t StartAlt = 0;
    int32_t LoopedSpline = 0;
    float AmbientLight = 0;
    int32_t SunRed = 0, SunGreen = 0, SunBlue = 0;
    float SunXRot = 0, SunZRot = 0;
    float BackPlane = 0;
    int32_t BillboardsOK = 0;
    int32_t BillboardsOnLeft = 0;
    int32_t SteepGradeCrash = 0;
    int32_t PassSide = 0;
    int32_t Sectors = 0;
    int32_t HasWarmupAndRep = 0;
    std::string WarmupSpline;
    std::string RepSpline;
    float WarmupLength = 0;
    float RepLength = 0;
    std::string DustDFF;
    uint8_t DustRed = 0, DustGreen = 0, DustBlue = 0;
    int32_t CharStyle = 0;
    int32_t NumCharDFFs = 0;
    std::string CharTexPath;
    int32_t NumCharTypes = 0;
    std::vector<std::string> CharDFFName;
    std::vector<std::string> CharDFF;
    std::vector<std::string> CharBaseTex;
    int32_t NumVehicleDFFs = 0;
    std::string VehicleTexPath;
    int32_t NumVehicleTypes = 0;
    std::vector<std::string> VehicleDFFName;
    std::vector<std::string> VehicleDFF;
    std::vector<std::string> VehicleBaseTex;
    bool Motorcycle = false;
    bool ActualHeightScale = false;
    int32_t UseCameraLocation = 0;
    float CameraLocationFocalLength = 0;
    std::string CameraLocationDFF;
    std::string ImpactWave;
    std::string ReverseWave;
    std::string GroundContactWave;
    std::string CharWave;
    int32_t NumCrashWaves = 0;
    std::vector<std::string> CrashWave;
    int32_t NumAmbientWaves = 0;
    std::vector<std::string> AmbientWave;
    std::string AmbientWaveSectorIndex;
    int32_t NumPosWaves = 0;
    std::vector<std::string> PosSound;
    std::vector<float> PosSoundX, PosSoundY, PosSoundZ;
    std::vector<float> PosSoundMinDist, PosSoundMaxDist;
    std::string WarmupWave, TestBeginWave, GoFasterWave, SlowDownWave, CoolDownWave, StopNowWave;
    int32_t NumPaths = 0;
    std::vector<std::string> AltPathName;
    std::vector<std::string> AltPathSpline;
    std::vector<std::string> AltPathCameraLocationDFF;
    std::vector<float> AltPathLength;
    std::vector<int32_t> AltPathNumSectors;
    std::vector<std::string> AltPathSectors;
    int32_t HasVSplines = 0;
    int32_t NumVSplines = 0;
    int32_t AltNumVSplines = 0;
    std::vector<std::string> VSpline;  // main-course splines first, then those of the alternative paths
    std::vector<std::string> VSplineCollBSP;
    std::vector<float> VSplineLength;
    std::vector<int32_t> VSplineSector;
    std::vector<int32_t> VSplineLanes;
    std::vector<int32_t> VSplineDensityPercent;
    std::vector<std::string> AltVSplineSectorIndex;
    std::vector<int32_t> VSplineHasSectorIndex;
    std::vector<int32_t> VSplineOnMainPath;
    int32_t NumNPCVehicles = 0;
    int32_t VehicleStyle = 0;
    std::string VehicleObjectMask;
    std::string VehicleTextures;
    std::string VehicleSoundMask;
    float VehicleMaxSpeed = 0;
    int32_t AltNumVehicles = 0;
    std::string AltVehicleObjectMask;
    std::string AltVehicleTextures;
    std::string AltVehicleSoundMask;
    float AltVehicleMaxSpeed = 0;
    int32_t VehicleDensity = 0;  // percent
    bool CrashCars = false;
    std::array<bool, 32> ReverseDirection{};
    std::array<bool, 32> TurnAround{};
    // Control points (distance in feet, offset) of the offset of riders riding in reverse.
    std::array<std::pair<float, float>, 100> ReverseOffset{};
    bool RefractTerrain = false;
};

// Frees every text and list of the description; counts and numbers stay.
void FreeCourseDescription(_CourseDataStruct* record);
