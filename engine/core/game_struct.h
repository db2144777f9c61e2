#pragma once

#include "platform/scene/clump.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EISceneObject;
namespace mv2::scene {
class Light;
class Spline;
class TexDictionary;
class World;
}  // namespace mv2::scene
namespace mv2::world {
class SectorTree;
struct SectorLink;
}  // namespace mv2::world

// The current ride: the rider's stored ride and display choices, and the run-time
// state that the frame tick, course loading, the cameras and the heads-up display
// share. A field with a stored value is named after that value. Distances are in
// feet, speeds in mph, times in seconds, grades in percent.
//
// The course world's objects (sector and boundary worlds, blocks, sector tree,
// splines, props, lights) are held here, each by one pointer of this record: course
// loading fills them and the course world's unload empties them, which frees each
// once. The pointers are shared only so that the record stays copyable; nothing else
// owns them.
struct _GameStruct {
    struct Colour {
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    };
    // Where the camera target search stands along the course spline.
    struct SplineSearch {
        int32_t lookAheadPoints = 0;
        int32_t currentPoint = 0;
        int32_t targetPoint = 0;
        float targetX = 0, targetY = 0, targetZ = 0;
    };

    bool PreviewMode = false;     // fly through the course instead of riding it
    int32_t ShiftUpButton = 0;    // joystick button that shifts one gear up
    int32_t ShiftDownButton = 0;  // joystick button that shifts one gear down
    int32_t TurnLeftButton = 0;
    int32_t TurnRightButton = 0;
    int32_t NumBikes = 0;  // rider slots 0 .. NumBikes-1 are in use
    bool CircleLogo = false;
    bool UseBitmapCopyright = false;
    int32_t SoloCameraMode = 0;
    int32_t LANCameraMode = 0;
    bool SoloCameraRearView = false;
    bool SoloCameraLookAt = false;
    bool LANCameraRearView = false;
    bool LANCameraLookAt = false;
    int32_t RearViewHoldSecs = 0;
    int32_t RearViewCycleSecs = 0;
    int32_t ScreenRes = 0;  // adapter x 100 + mode index; mode 0 is the adapter's windowed entry
    bool Show32Bit = false;
    bool VSync = false;
    bool WideAspectRatio = false;
    int32_t HUDMode = 0;
    bool Hold = false;             // every rider held at speed 0
    int32_t Sport = 0;             // 0 bike, 1 run, 2 row, 3 pedal car
    int32_t CourseID = 0;          // course number - 1
    int32_t RegistryCourseID = 0;  // the selected course: CourseID as read, kept while the menus move CourseID
    int32_t CollisionResponse = 0;
    bool AutoStartStop = false;
    bool MetricUnits = false;
    int32_t PausedTimeout = 0;
    bool Paused = false;
    bool ShowStartMessage = false;
    int32_t GradeType = 0;
    float ConstantGrade = 0;  // stored as tenths of a percent
    int32_t FixedGear = 0;
    bool Tracking = false;
    bool USBTracking = false;
    bool Steering = false;
    int32_t Sound = 0;  // 0 none, else sound device index + 1
    bool AmbientSound = false;
    int32_t Volume = 0;  // percent
    int32_t Drafting = 0;
    int32_t LiveDraftingOnly = 0;
    int32_t StartAlt = 0;
    float SentGrade = 0;
    float CurrentGrade = 0;
    int32_t Altitude = 0;
    float FreeCameraDistance = 0;
    int32_t HeartRate = 0;
    int32_t Cadence = 0;
    int32_t Power = 0;
    int32_t Gear = 0;  // 1..20
    int32_t HeartRateSum = 0;
    int32_t CadenceSum = 0;
    int32_t PowerSum = 0;
    int32_t HeartRateCount = 0;
    int32_t CadenceCount = 0;
    int32_t PowerCount = 0;
    int32_t HeartRateAverage = 0;
    int32_t CadenceAverage = 0;
    int32_t PowerAverage = 0;
    int32_t OwnSlot = 0;        // -1 none
    int32_t FollowedRider = 0;  // 1-based; 0 none
    bool UseStaticCameras = false;
    int32_t MapWorldCount = 0;
    std::vector<std::shared_ptr<mv2::scene::World>> MapWorlds;       // a world per course sector
    std::vector<std::shared_ptr<mv2::scene::World>> BoundaryWorlds;  // per sector, only to find the sector of a point
    int32_t ActiveMapIndex = 0;
    int32_t SectorNodeCount = 0;
    std::vector<std::shared_ptr<mv2::scene::Clump>> SectorClumps;  // the block models, one per sector-tree node
    std::shared_ptr<mv2::world::SectorTree> SectorTree;
    std::shared_ptr<std::vector<mv2::world::SectorLink>> SectorTreeData;  // the tree's link records
    std::shared_ptr<mv2::scene::TexDictionary> CourseTextures;            // only while a course loads
    int32_t BackClipPlane = 0;
    bool LODFading = false;
    int32_t LODWorldspaceErrorFactor = 0;
    int32_t LODFadeRadius = 0;
    int32_t LODMaxLODLevel = 0;
    bool UseBackdrop = false;
    float Length = 0;
    float LoopLength = 0;
    float StartFeet = 0;
    float RaceDistFeet = 0;
    int32_t Laps = 0;
    int32_t RaceTime = 0;
    int32_t WarmupTime = 0;
    int32_t HasWarmupAndRep = 0;
    float WarmupLength = 0;
    float RepLength = 0;
    int32_t WarmupLaps = 0;
    int32_t Reps = 0;
    bool ActualHeightScale = false;  // grades are not halved
    int32_t NumMapRowsCols = 0;
    int32_t PropClumpCount = 0;
    // The prop models that move with the current sector; their scene objects own them.
    std::vector<mv2::scene::Clump*> PropClumps;
    // The course splines, four slots per sector (two with warm-up and repetition
    // splines, slot 0 then sharing the repetition spline).
    std::vector<std::shared_ptr<mv2::scene::Spline>> CourseSplineTable;
    std::shared_ptr<mv2::scene::Spline> WarmupSpline;
    std::shared_ptr<mv2::scene::Spline> RepSpline;
    std::vector<float> StaticCameras;  // x, y, z of each static camera; owned by the record
    int32_t StaticCameraCount = 0;
    int32_t ChaseCamIndex = 0;
    float ChaseCam01RightOffset = 0;  // the chase-camera right offsets are stored negated
    float ChaseCam01UpOffset = 0;
    float ChaseCam01AtOffset = 0;
    float ChaseCam02RightOffset = 0;
    float ChaseCam02UpOffset = 0;
    float ChaseCam02AtOffset = 0;
    float ChaseCam03RightOffset = 0;
    float ChaseCam03UpOffset = 0;
    float ChaseCam03AtOffset = 0;
    float ChaseCamSwitchTime = 0;
    SplineSearch SplineSearchState;
    std::shared_ptr<EISceneObject> DirectionArrow;
    std::shared_ptr<mv2::scene::Clump> FinishLine;
    bool ShowBillboards = false;  // the course's billboards are put up (not stored)
    int32_t BillboardCount = 0;
    std::vector<std::shared_ptr<mv2::scene::Clump>> Billboards;
    int32_t BillboardsOnLeft = 0;
    std::shared_ptr<mv2::scene::Clump> DustModel;
    std::shared_ptr<mv2::scene::Clump> SkyDome;
    float HorizonYOffset = 0;
    Colour BackgroundColour;
    std::shared_ptr<mv2::scene::Light> SunLight;
    std::shared_ptr<mv2::scene::Light> SecondLight;
    std::shared_ptr<mv2::scene::Frame> SunFrame;  // the sun light's frame
    int32_t TrafficSplineCount = 0;
    int32_t TrafficVehicleCount = 0;
    int32_t AltPathVehicleCount = 0;
    bool DebugLODColours = false;
    bool RestartRequest = false;
    bool FreeCamera = false;
    bool FreeCameraStarted = false;
    bool FreeCameraPlaced = false;
    bool PacersMirroring = false;
    bool Reverse = false;
    // What the riders' frame update shares with the frame tick.
    bool GradePacing = false;  // riders that ride with the user take the user's speed on each grade
    bool PacersWait = false;   // recorded-ride pacers stand while the user stands
    bool CrashOver = false;    // the own rider's crash has run its 5 s; the tick acts on it
    float FirstHeight = 0;     // half the own vehicle's height at the first frame (0 until then)
    bool DebugDisplay = false;
    bool TriggerScriptLoaded = false;
    std::string TriggerScriptPath;
    bool PedScriptLoaded = false;
    std::string PedScriptPath;
    bool ScreenshotRequest = false;
    std::string CourseFolder;
    std::string CourseFileName;
    uint8_t VisibleInsertIndex = 0;
    bool RefractTerrain = false;
    // The course's extra models ("extra.rw3" beside its worlds): one slot per record,
    // the first ExtraClumpCount of them placed in the world. Made by the first world
    // load given this record (none while the file has no records) and kept until the
    // course is released. Shared pointers keep the record copyable; nothing else holds them.
    std::vector<std::shared_ptr<mv2::scene::Clump>> ExtraClumps;
    int32_t ExtraClumpCount = 0;
};
