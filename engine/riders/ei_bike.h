#pragma once

#include "engine/core/sound_slots.h"
#include "engine/riders/bike_kinds.h"
#include "engine/riders/bike_texture_names.h"
#include "platform/scene/anim_clip.h"
#include "platform/scene/bounds.h"
#include "platform/scene/clump.h"
#include "platform/scene/hanim.h"
#include "platform/scene/uv_anim.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _CharacterDataStruct;
struct _CourseDataStruct;
struct _GameStruct;
struct EIBoneNode;
class EIBoneTree;
class EIHistory;
struct EIRagdollBone;
class EIProjectedShadow;
class EngineImplementation;
class FrameTimer;

namespace mv2::gpu {
class Camera;
}
namespace mv2::riders {
struct BodyDrag;
}
namespace mv2::physics {
class Body;
class Ragdoll;
class World;
}  // namespace mv2::physics
namespace mv2::scene {
class Spline;
class World;
}  // namespace mv2::scene
namespace mv2::riders {
struct ClipSpan;
struct CollisionHits;
enum class StrokeStyle;
}  // namespace mv2::riders

// An empty base whose only member is the virtual destructor, so that the engine
// object deletes riders through it.
class EIBikeBase {
public:
    virtual ~EIBikeBase() = default;
};

// One rider slot with its vehicle: a cyclist on a road or mountain bike, a runner,
// a cross-country skier, a speed skater, a paddler or rower in a kayak, rowing shell
// or surf ski, or a child in a pedal car. The engine object keeps one per occupied
// slot for the whole ride.
//
// The bike owns every model, animation, sound, shadow, bone tree and history it
// makes; it does not own the settings records, the world, the spline or the
// rendering device it is given. Distances are feet, speeds mph, times seconds,
// angles degrees. Everything runs on the user-interface thread.
class EIBike : public EIBikeBase {
public:
    // Builds the rider of a slot from the course description and the slot's record:
    // models, textures, clips, sounds and, for the own rider and pacers, the ride
    // history; placed at *startDistance along the spline when that is given. With no
    // rendering device the bike stays empty (fields only). A model, texture, clip or
    // sound that is missing or unreadable leaves its member empty and the steps that
    // need it are skipped; a pacer whose file does not read rides by speed.
    EIBike(int sport, BikeControlMode controlMode, int bikeIndex, EngineImplementation* engine, _GameStruct* game,
           _CourseDataStruct* courseData, _CharacterDataStruct* character, int passSide, bool withShadow,
           mv2::scene::World* world, const mv2::scene::Spline* spline, const char* textureChoice, float* startDistance);
    // Frees everything the rider owns (ReleaseResources).
    ~EIBike() override;
    EIBike(const EIBike&) = delete;
    EIBike& operator=(const EIBike&) = delete;

    // ---- the frame ----

    // Moves the rider for one frame: its speed by control mode (the tick hands over
    // `speed`, mph), crash recovery, distances, laps and the warm-up and repeat
    // sections, the motion over the terrain, the animation and sounds, and for the
    // own rider the grade sent to the machine, the altitude, the recording and the
    // finish. `steering`, `one` and `loopedSpline` go on to the motion step;
    // `userCourseDistance` and `userFrame` are the user's, for the riders that keep
    // near the user. Without a timer the frame is 1 ms long and nothing is recorded.
    // Returns the rider's speed after the motion.
    float Update(const FrameTimer* timer, float speed, int steering, int one, bool loopedSpline,
                 float userCourseDistance, const mv2::scene::Frame* userFrame);
    // Takes a network rider's latest live state as the multiplayer manager relayed
    // it (the whole message: header, state and relay age). Other riders, older
    // states and states that do not read or hold values no rider can have are
    // ignored.
    void ApplyNetworkState(const std::uint8_t* message, std::size_t length);
    // After every rider has moved: contacts that crash or bounce, looking back at a
    // rider closing in, the user's drafting factor, and lanes to pass the rider in
    // front. `riders` is the slot list (entries may be null), `count` its length.
    void InteractWithRiders(EIBike* const* riders, int count, float raceTime);
    // Stops the rider where it stood before this frame's step and starts its crash.
    void StartCrash();
    // The grade under the rider (percent, one decimal; 5 while crashed).
    float GetGrade() const;

    // ---- names and small services ----

    // The name shown for the rider (at most kMaxRiderName characters are kept).
    void SetRiderName(const char* name);
    static constexpr std::size_t kMaxRiderName = 100;

    // Start lane, side offset and start row of the slot.
    void SetStartLane();
    // Resets crash, animations, speed, lanes and passing; a distance above -1 also
    // moves the rider there, above -0.99 it is put back on the spline and the ground.
    void ResetToDistance(float distance);
    // Puts this rider 4 s of the other's travel ahead of it, and makes that the
    // game's start distance.
    void PlaceAheadOf(const EIBike* other);
    // Riding by itself on or off (nothing when it already is so).
    void SetAutoRide(bool on);
    // The distance for ranking, gaps and the course map.
    float GetCourseDistance() const;
    // The distance ridden this session (ft): while the session hold is on, the copy
    // taken when it was switched on, else the live ride distance.
    float GetSessionDistance() const { return sessionHeld ? heldSessionDistance : rideDistance; }
    // Switches the session hold; switching it on takes the copy.
    void HoldSessionDistance(bool on);
    // The speed others see: the formation's in the peloton mode, else the rider's own.
    float GetSpeed() const;
    // The peloton's placement of the rider: its distances, lateral offset, lane and speed at once.
    void SetFormationPosition(float distance, float lateral, int formationLane, float formationSpeed);
    // A speed handed in from outside (peloton, demo); a fixed-speed computer rider rides it too.
    void SetExternalSpeed(float v);
    // Saves the recorded ride: the finish values when the own slot's rider has
    // finished, else the ride so far.
    void SaveHistory(const char* fileName, float raceTime);

    // ---- rendering and model resources ----

    // Draws shadow, vehicle, rider and the bottle in the hand through `camera`.
    void Render(mv2::gpu::Camera* camera);
    // Draws the first-person handlebars (not while the camera swings for a look-back).
    void RenderHandlebars();
    // Puts the handlebars 2 ft in front of the camera frame and 0.5 ft below it,
    // facing it, and with a frame time above 0 steps the clips at the game's cadence
    // (UpdateAnimation) where the frame update did not (the first-person views).
    void PlaceHandlebarsAtCamera(mv2::scene::Frame* cameraFrame, float dt);
    // The frame a camera mode follows (mode modulo 10); sets cameraMode. Null when
    // the mode follows nothing.
    mv2::scene::Frame* GetCameraTarget(int mode);
    // Where the traffic sees the rider: the ragdoll's frame while it lies as a
    // ragdoll, else the vehicle's (the origin without a vehicle model).
    mv2::scene::V3d GetViewPosition() const;
    // Frees what the rider owns, in a fixed order; safe to call twice.
    void ReleaseResources();

    // ---- crashes and the ragdoll ----

    // Once a frame, after every rider moved: launches a crash still pending into the
    // physics world when it can be seen (the vehicle as a body, the rider as a
    // ragdoll, both flying off at the crash speed), and keeps the vehicle body and
    // the bones in step with the models. For riders with a rider model and a
    // skeleton; a crash not seen the first time it is looked at never flies.
    void InitiatePhysics();
    // Takes `world` unless the rider has one, makes the vehicle body once (woken when
    // it exists) and, with `withRagdoll`, a new ragdoll from the crash skeleton or
    // the rider's. False when a body asked for is missing afterwards: no physics world,
    // no collision model or hull for the vehicle, or no ragdoll made.
    bool CreatePhysicsBodies(mv2::physics::World* world, bool withRagdoll);
    // A ragdoll bone for `node` under the bone `parentId` (skeleton entry
    // `parentAnimBoneIndex`), then its children; a node without volume or mass hangs
    // its children on that parent instead.
    void AddRagdollBone(EIBoneNode& node, int parentId, int parentAnimBoneIndex);
    // Frees the bone records and their debug models and freezes the vehicle body.
    void DestroyRagdollBones();
    // While crashed with a ragdoll: its first bone stops freezing and is woken.
    void WakeRagdoll();
    // The mouse tool of a crashed rider: the first call grabs the nearest body of
    // this rider under the pixel (within 200 ft), later calls pull it towards the
    // pixel's ray on a spring. True while a body is held.
    bool DragBodyWithMouse(mv2::gpu::Camera* camera, int x, int y);
    void ReleaseDraggedBody();

    // The model callbacks the loader runs; `camera` is the one instancing prepares
    // for. A failure is written to the debug log and the atomic stays as it is.
    static void SimpleClumpInstanceAtomicCB(mv2::scene::Atomic& atomic, mv2::gpu::Camera* camera);

    // ---- motion over the terrain ----

    // Moves the vehicle for one frame by `advance` ft, along the spline or steered
    // freely by `turn`, with the lanes of a pass, the walls ahead and the wheels on
    // the ground; returns the speed for the rest of the frame (0 after a blocking hit).
    float StepVehicleMotion(float dt, float advance, int turn, bool wheelPhysics, bool loopedCourse);
    // The lean of a two-wheeler or the wheel angle of a four-wheeler for the curve of
    // the spline ahead, smoothed over the frames (degrees).
    float ComputeCurveAngle(float dt, bool loopedCourse);
    // Moves splineIndex and freeSteerDistance to the control point being passed.
    void UpdateSplineIndex();
    // The control point nearest the spline's position at `distance`.
    int FindNearestSplinePoint(float distance) const;
    void SetFreeSteering(bool on);
    // Moves the vehicle onto the nearest point of its spline.
    void SnapToSpline();
    // Leans a two-wheeler or turns a four-wheeler's front wheels by `angle` degrees,
    // on top of the current pose.
    void SteerWheels(float angle);
    // Turns the vehicle by `angle` degrees about its right (0), up (1) or forward (2)
    // axis through wheel `wheel` (or its axle).
    void PivotAboutWheel(int wheel, float angle, float dt, int axis);
    // The lines the wheels sweep this frame (3 x start and end); 0, 1 or 3 of them.
    int GetSweptWheelLines(float lines[3][6], float dt) const;
    // A course trigger line (start and delta) crosses the triangle the wheels span.
    bool HitsTriggerLine(mv2::scene::V3d start, mv2::scene::V3d delta) const;
    // Drops the vehicle frame onto the ground and refreshes the wheel contacts.
    void PlaceOnGround(float heightOffset, bool tilt);
    // The rider model takes the vehicle frame's matrix.
    void SyncRiderToVehicle();
    // Moves lateralOffset 0.1 ft away from the side the other rider is on.
    void SteerAwayFrom(const EIBike* other);
    // The vehicle frame's position (the origin without a vehicle model).
    mv2::scene::V3d GetPosition() const;
    // The radius of wheel i; 0 for a wheel the vehicle does not have.
    float GetWheelRadius(int i) const;

    // ---- animation ----

    // Chooses the next clip by sport and situation (`workingSpeed`, mph), before the
    // frame's step is added; counts the drinking clock on.
    void ChooseAnimation(float dt, float workingSpeed);
    // After the motion: the vehicle's UV animations (set to 0 without a frame time),
    // the playback of the clips at their rate, and the pedal car's wheels.
    void AnimateAfterMotion(float dt, bool withTimer);
    // The frame update plays the clips: in the chase view (camera mode 1), and always
    // when rowing; in the first-person views PlaceHandlebarsAtCamera does.
    bool ClipsStepInFrameUpdate() const { return cameraMode == 1 || sport == 2; }
    // The rider's stroke, rolling and listener sounds.
    void PlayRiderSounds();
    // The model has clip `index` (its own file, or the one file of all clips).
    bool HasClip(int index) const;
    // Advances the vehicle, rider and handlebars clips by dt at `cadence` cycles per
    // minute (0: a rate from the speed); switches to the clip asked for at the end of
    // a cycle, or at once for an immediate request.
    void UpdateAnimation(float dt, int cadence);
    // Asks for clip `index` (at once with `immediate`); false when the model lacks it.
    bool RequestAnimation(int index, bool immediate);
    void StepToNextAnimation();
    const char* GetAnimStateName() const;
    // The stop pose of a rider who ran into a pedestrian: the rear wheel rises until
    // it stands `threshold` ft above the ground.
    void UpdateBeforeStart(float threshold, float dt);

    // ---- identity and links ----
    int sport = 0;  // 0 bike, 1 run, 2 row, 3 pedal car
    VehicleKind vehicleKind = VehicleKind::RoadBike;
    BikeControlMode controlMode = BikeControlMode::OwnRider;
    int bikeIndex = 0;
    std::string riderName;
    EngineImplementation* engine = nullptr;
    _GameStruct* game = nullptr;
    _CourseDataStruct* courseData = nullptr;
    _CharacterDataStruct* character = nullptr;
    mv2::scene::World* world = nullptr;
    const mv2::scene::Spline* spline = nullptr;

    // ---- progress along the course ----
    float speed = 0;
    float lapDistance = 0;        // wraps at the course length
    float courseDistance = 0;     // with the start-row offset; never wraps
    float rideDistance = 0;       // ridden since the start (from minus the row offset)
    float freeSteerDistance = 0;  // course distance while steering freely
    int lap = 1;
    float finishTime = 0;      // race time of the finish; 0 while riding
    float finishDistance = 0;  // follows rideDistance until the finish
    bool sessionHeld = false;  // the session distance stands at heldSessionDistance
    float heldSessionDistance = 0;
    float lastStep = 0;
    mv2::scene::V3d startPosition, endPosition;
    float gapToReference = 0;
    float nearestBikeDistance = 2149;  // beyond the farthest the display shows
    bool onWarmup = true;
    bool onRepeat = false;
    bool splineChanged = false;
    int frameCounter = 0;

    // ---- speed sources ----
    float externalSpeed = 0;  // set by the peloton, the demo or a network copy
    float autoRideSpeed = 0;  // 0 when not riding by itself
    bool autoRide = false;
    float savedLapDistance = 0, savedCourseDistance = 0, savedRideDistance = 0;

    // ---- lanes and passing ----
    bool freeSteering = false;
    float lateralOffset = 0;  // ft right (+) or left (-) of the spline
    int lane = 0, targetLane = 0;
    int laneDirection = 0;
    float laneOffset = 0;
    int passTarget = -1;
    EIBike* passTargetBike = nullptr;  // not owned
    float laneWidth = 0, riderLength = 0;
    int riderCount = 0;
    float draftFactor = 0;
    bool drafting = false;
    int passSideSetting = 0;

    // ---- rubber band of riders that keep near the user ----
    bool bandHold = false, bandPush = false;
    float effortFactor = 1.0f;
    int gradeTableIndex = -1;
    bool bandChasing = false;
    float bandTargetSpeed = 0;
    bool bandReady = true;

    // ---- crash and physics ----
    bool crashed = false;
    float crashSpeed = 0;
    float crashClock = 0;
    mv2::physics::World* physicsWorld = nullptr;  // not owned
    mv2::physics::Body* vehicleBody = nullptr;    // in physicsWorld
    mv2::scene::V3d hullCentre;
    mv2::physics::Ragdoll* ragdoll = nullptr;  // in physicsWorld
    std::vector<EIRagdollBone> ragdollBones;   // one per bone number modulo 1000
    int rootBoneId = 0;
    std::uint8_t boneLayout = 0;
    std::unique_ptr<mv2::scene::Frame> ragdollFrame;  // what the cameras follow while it lies
    mv2::physics::Body* draggedBody = nullptr;
    std::array<int, 2> dragPixel{};
    std::shared_ptr<mv2::riders::BodyDrag> bodyDrag;  // the held body's spring, while one is held
    bool physicsPending = true;                       // set again by every reset

    // ---- motion ----
    int splineIndex = 0;
    float steerAngle = 0;  // lean of a two-wheeler, front-wheel angle of a four-wheeler
    float curveAngle = 0;
    float steerBias = 0;
    float pitchOffset = 0;
    float fallOffset = 0, fallTime = 0;
    float altPathOffset = 0;
    float splineSegmentLength = 0;  // between control points 2 and 3 of the rider's spline
    float wheelAngleShown = 0;      // the front-wheel angle a four-wheeler's wheels show

    // ---- animation ----
    int animIndex = 0;
    int requestedAnim = 0;  // + 1000 asks for an immediate switch
    bool animDecided = false;
    int cameraMode = 1;  // the mode last asked of the bike, modulo 10
    float lookBackTime = 0;
    int lookBackInterval = 8;
    float drinkClock = 0;
    float drinkInterval = 180;
    int idleAnimTimer = 0, idleAnimCounter = 0;
    int cycleCounter = 0, countCycles = 0;
    bool placeOnFirstUpdate = true;
    bool animRestart = false;
    int skateSoundStep = 0;
    float uvAnimTime = 0;

    // ---- network rider ----
    std::uint64_t netStamp = 0;
    std::int64_t netAge = 0;  // ms
    float netTargetDistance = 0;
    float netCorrection = 0;
    bool netToggle = false;

    // ---- models and resources ----
    std::unique_ptr<mv2::scene::Clump> vehicleClump, collisionClump, riderClump, crashClump, handlebarsClump;
    std::vector<mv2::scene::AnimClipPtr> vehicleAnims;  // one per clip file, in clip order
    int vehicleAnimCount = 0;                           // clips loaded
    int vehicleAnimFiles = 0;                           // clip files found
    std::vector<float> animDurations;                   // seconds, per vehicle clip
    std::vector<mv2::scene::AnimClipPtr> riderAnims;
    int riderAnimCount = 0, riderAnimFiles = 0;
    std::vector<mv2::scene::AnimClipPtr> handlebarsAnims;
    int handlebarsAnimCount = 0;
    std::vector<float> handlebarsDurations;
    mv2::scene::AnimClipPtr crashAnim;
    std::shared_ptr<mv2::scene::HAnimHierarchy> vehicleHierarchy, riderHierarchy, handlebarsHierarchy, crashHierarchy;
    std::shared_ptr<mv2::scene::UVAnimDictionary> uvAnimDictionary;
    std::vector<mv2::scene::UVAnimPtr> uvAnims;  // the vehicle materials' UV animations
    // Parts of the vehicle found by name: 0 front (left) wheel, 1 rear (left) wheel,
    // 2 front right, 3 rear right, 4 the steering wheel or the bottle. Not owned.
    std::array<mv2::scene::Frame*, 4> wheelFrames{};
    mv2::scene::Frame* steeringFrame = nullptr;
    std::array<mv2::scene::Sphere, 5> wheelSpheres{};  // each part's geometry: centre and radius
    std::array<float, 5> wheelWidths{};                // each part's extent along its own x
    float wheelCircumference = 0;
    int wheelCount = 0;                // 0, 2 or 4
    std::array<float, 3> wheelBase{};  // front to rear, front left to right, rear left to right
    float halfLength = 0;
    // The bottle of a bicycle: its atomic on the bike (hidden through its Render flag
    // while the hand holds it), the frame it sits on, and the copy the hand holds,
    // on a frame of its own.
    mv2::scene::Atomic* bottleAtomic = nullptr;
    mv2::scene::Frame* bottleFrame = nullptr;
    std::unique_ptr<mv2::scene::Atomic> bottleModel;
    std::unique_ptr<mv2::scene::Frame> bottleModelFrame;
    struct HandGripBone {
        int nodeIndex = -1;
        mv2::scene::Frame* frame = nullptr;
        bool exists = false;      // the bone, the bike's bottle and the hand's copy are all there
        int otherHandIndex = -1;  // the other hand's skeleton index, found when a ragdoll is built
    } handGripBone;
    std::unique_ptr<EIBoneTree> boneTree, crashBoneTree;
    // The first-person camera frame. Owned here until it is hung on the rider model's
    // frame (headFrameOwned empty then).
    mv2::scene::Frame* headFrame = nullptr;
    std::unique_ptr<mv2::scene::Frame> headFrameOwned;
    bool headFramePlaced = false;
    std::unique_ptr<EIProjectedShadow> shadow, riderShadow;  // of vehicle and rider, of the rider alone
    std::unique_ptr<mv2::audio::Sound> riderSound;
    Sound3DBuffer* riderSound3D = nullptr;
    std::unique_ptr<EIHistory> history;

    // The relay age (ms) of each slot's latest live state, as the rider list shows it.
    static std::array<std::int32_t, 32>& RelayAges();

private:
    // Construction, in its order.
    void InitialiseFields();
    void PlaceInStartRow();
    void LoadUVAnimations();
    void LoadHandlebars();
    void LoadVehicle(const std::string& choice);
    void FindVehicleParts();
    void RetextureVehicle(const std::string& choice);
    void LoadVehicleAnimations();
    void StartVehicleAnimation();
    void LoadRider(const std::string& choice);
    void RetextureRider(const std::string& choice, int gender);
    void LoadRiderAnimations();
    void LoadCrashModel();
    void PlaceAtStart(const float* startDistance);
    void SetUpDrinks();
    void CreateShadows();
    void LoadSounds();
    void LoadHistory();
    void InstanceRiderAtomics();

    // The course's model lists, read with the rider's bike type and gender; a value
    // outside a list (from another computer, say) takes the list's first entry.
    int CheckedBikeType() const;
    int VehicleModelIndex() const;
    int RiderModelIndex() const;
    std::string VehicleModelFile() const;
    mv2::riders::TextureSearch TextureSearchOfCourse() const;
    // The own multiplayer slot's rider is drawn half transparent (not in the peloton).
    bool IsMyTranslucentSlot() const;
    // The profile's drink interval in minutes; -1 without a profile.
    int DrinkMinutes() const;
    void SetUpDrinkClock();
    std::string PacerFilePath() const;

    // Placement.
    float CourseLength() const;
    bool ReversedOnCourse() const;
    // The vehicle frame at a distance on the spline (height from the spline), then
    // on the ground; false without a vehicle model or when the spline has no point there.
    bool PutOnSpline(float distance, bool reverse);
    void TakeWarmupOrRepeatSpline();
    void RestartAtStart();
    void ReleaseRagdoll();

    // The frame update.
    // The rider's speed for the frame by control mode (steps of Update); sets `moved`
    // when the distances already took this frame's step.
    float SpeedByControlMode(const FrameTimer* timer, float dt, float& handed, float working, float userCourseDistance,
                             const mv2::scene::Frame* userFrame, float& step, bool& moved);
    // The rubber band of a rider that keeps near the user (riding at `userSpeed`).
    float RubberBandSpeed(float dt, float userSpeed, float working, float userCourseDistance,
                          const mv2::scene::Frame* userFrame);
    float PaceByGrade(float dt, float working, float lead, float ahead, float behind, float tableSpeed, int index);
    float ChaseOrDrop(float dt, float userSpeed, float working, float lead, float ahead, float behind);
    float PacerSpeed(const FrameTimer* timer, float dt, float handed, float& step);
    float NetworkSpeed(float dt, float handed, float& step, bool& moved);
    void RecoverFromCrash(float dt, float& handed);
    void ReverseOrStop(float& handed);
    void SendMetresToRow();
    void CountLaps();
    void CountLapsOnSections();
    void UpdateOwnGradeAndAltitude(float workingSpeed);
    void RecordOwnSample(const FrameTimer* timer);
    void CheckFinish(float raceTime);
    void Reorthonormalise();
    bool WarmupAndRepeatSections() const;
    // The working speed others read in the interaction: `speed`, or autoRideSpeed
    // when speed is not above 0.
    float InteractionSpeed() const;

    // The motion over the terrain.
    bool FollowsSpline() const;
    void MoveFreely(float dt, float advance, int turn, float v);
    void MoveAlongSpline(float dt, bool wheelPhysics, bool loopedCourse, float v, float advance);
    void MoveInLanes(float dt, float v, float advance);
    int DecidePassSide() const;
    bool CollideAhead(float advance, float v, bool follows, const std::array<mv2::scene::V3d, 4>& before);
    bool HitsWall(const mv2::riders::CollisionHits& hits, int wheel, bool& blocked);
    void TwoWheelContact(float dt, float v);
    void FourWheelContact(float dt, float v);
    void Fall(float dt, float firstStep);
    void RefreshWheelContacts();
    bool OnAlternatePath() const;

    // The animation.
    mv2::riders::StrokeStyle StrokeStyleOf() const;
    void PlaceOnFirstUpdate();
    void AdvanceClips(float t, const mv2::riders::ClipSpan& current);
    void MoveBottle(int previousClip);
    void AdvanceRider(float t, bool switched, bool timeSet, float time);
    void Ask(int clip, bool immediate = false);
    void ChooseRidingClip(bool moving);
    void ChooseStandingVariation();
    void ChooseRunningClip(bool moving, float s);
    void ChooseSkiingClip(bool moving, float s);
    void ChooseSkatingClip(bool moving, float workingSpeed);
    float CurveAheadDot() const;
    int SkaterPlace() const;
    void AnimateUVs(float dt, bool withTimer);
    int PlaybackRateForFrame() const;
    void PlaySkateStroke();

    // The interaction with the other riders.
    void CollideWithRiders(EIBike* const* riders, int count);
    void BounceOff(const EIBike& other, float headingDot);
    void LookBack(EIBike* const* riders, int count, float raceTime);
    void DraftAndPass(EIBike* const* riders, int count);
    int PassSideFor() const;
    float CourseSideAhead() const;
    void EndPassUnlessAlongside(EIBike* const* riders, int count, float v);

    // Rendering.
    // Draws a shadow's raster with the camera's update suspended around it.
    void UpdateShadowRaster(EIProjectedShadow& which, mv2::gpu::Camera* camera, int index,
                            const mv2::scene::Matrix* matrix);
    mv2::scene::Frame* PlaceHeadFrame(mv2::scene::Frame& riderFrame);
    // The record of the ragdoll's first bone (rootBoneId), or null.
    const EIRagdollBone* FirstRagdollBone() const;
    void DrawRagdollBones();

    // Crashes.
    // Whether the crash can be seen: always for the own rider, else near the camera
    // or in its view.
    bool CrashCanBeSeen() const;
    // Hands a crash to the physics world: the ragdoll and the vehicle body fly off.
    void LaunchCrash();
    // The bodies and the models follow each other between launches.
    void KeepBodiesInStep();
    // The skeleton the ragdoll is built from: the crash model's, else the rider's.
    EIBoneTree* RagdollTree() const;

    std::string riderModelFile_;  // the rider model's file, for its clips and crash model
    float startTime_ = 0;         // where the first clips start, so riders do not move in step
};
