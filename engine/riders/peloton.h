#pragma once

#include "platform/scene/frame.h"
#include "platform/scene/vector.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class EIBike;
class EngineImplementation;
class FrameTimer;
struct _GlobalDataStruct;

namespace mv2 {
class Clock;
}
namespace mv2::physics {
class Body;
class Shape;
class World;
}  // namespace mv2::physics
namespace mv2::scene {
class World;
}
namespace mv2::riders {
class CollisionWorld;
}

// A place of the formation: how far behind the leader's point (0 or negative, ft),
// the column (in column spacings, signed: the sign is the side) and the row (0 the
// leader's).
struct PelotonSlot {
    int number = 0;
    float distanceBack = 0;
    int column = 0;
    int row = 0;
};

// A rider of the formation, kept under the slot it holds.
struct PelotonRider {
    int bikeIndex = 0;
    EIBike* bike = nullptr;   // not owned
    float speed = 0;          // mph, read from the bike each frame
    float travelled = 0;      // ft
    int rowsAhead = 0;        // row spacings it is to move forward to make room
    float forwardOffset = 0;  // ft, follows rowsAhead
    float speedOffset = 0;    // mph, shown while it catches up
    float moveOffset = 0;     // ft along the course, of a running slot move
    float lateralOffset = 0;  // ft, of a running slot move
};

// A rider's change of place in a swap: from its slot's distance and column to the
// other slot's.
struct PelotonSlotMove {
    bool towardsTarget = true;
    float startDistance = 0;
    int startColumn = 0;
    float currentDistance = 0;
    int currentColumn = 0;
    float targetDistance = 0;
    int targetColumn = 0;

    bool Reached() const { return currentDistance == targetDistance && currentColumn == targetColumn; }
};

// The lane a swap needs: clear once the riders ahead made room.
struct PelotonSwapLane {
    bool clear = false;
    int first = 0;
    int second = 0;
};

// One move of the dynamic camera: a start offset from the camera frame that grows on
// each axis by the fraction `delta` of its start value per second, for `duration` s.
struct PelotonCamera {
    int id = 0;
    mv2::scene::V3d startOffset;
    mv2::scene::V3d delta;
    float duration = 0;
};

// What the peloton takes from the course and the engine around it.
struct PelotonSetup {
    int sport = 0;                           // 0 bike: rows 6 ft and columns 2 ft apart; other sports 0
    int passSide = 0;                        // the course's PassSide: 0 or 1 one-sided (1 mirrored), else symmetric
    _GlobalDataStruct* global = nullptr;     // the demo flag and its attack key
    EngineImplementation* engine = nullptr;  // its main camera, for the terrain probe
    mv2::physics::World* physicsWorld = nullptr;                  // where the camera's probe lives
    const mv2::physics::Shape* terrain = nullptr;                 // the course's terrain collision (peloton mode)
    mv2::scene::World* ground = nullptr;                          // the course's first collision world
    const mv2::riders::CollisionWorld* collisionWorld = nullptr;  // the same, for line tests
    std::string cameraConfig;                                     // the path of PelotonCameraConfig.xml
    mv2::Clock* clock = nullptr;                                  // the race transport's; the system's when null
};

// The peloton mode's formation: the riders of a bike course ride as a group in up to
// 16 slots behind a leader at the group's mean speed. Each frame it places every
// rider at its slot, lets a rider faster than the one in front overtake it by a swap
// (the riders ahead make room, the two change places, everyone closes up again) and
// keeps the peloton camera's frame on the course ahead of the group, about which a
// dynamic camera moves along the moves of PelotonCameraConfig.xml.
//
// One per ride, made by the engine core when a course loads in peloton mode, before
// the riders; it does not own the riders. Feet, mph, seconds; engine thread only.
class EIPeloton {
public:
    static constexpr int kSlotCount = 16;

    explicit EIPeloton(const PelotonSetup& setup);
    virtual ~EIPeloton();
    EIPeloton(const EIPeloton&) = delete;
    EIPeloton& operator=(const EIPeloton&) = delete;

    // The rider takes the next slot and is placed there at once.
    void AddRider(int bikeIndex, EIBike* bike);
    // The rider leaves; every rider behind it moves up one slot.
    void RemoveRider(int bikeIndex);
    // Once a frame, before the riders' own updates: the group speed, the swaps, the
    // riders' places, the camera frame and the dynamic camera. The timer gives the
    // frame time (1 ms without one) and the race time.
    void Update(const FrameTimer* timer);
    // A ride starts: the camera at rest, travelled and formation distances 0.
    void ResetCamera();
    // The bike index of the rider in the focus slot (0 when it is empty).
    int GetFocusRiderIndex() const;

    mv2::scene::Frame* GetCameraFrame() const { return cameraFrame_.get(); }
    mv2::scene::V3d GetCameraOffset() const { return cameraOffset_; }
    void SetCameraHold(bool on) { hold_ = on; }

    // The formation as it stands, for the camera and the tests.
    const std::map<int, PelotonSlot>& Slots() const { return slots_; }
    const std::map<int, PelotonRider>& Riders() const { return riders_; }
    const std::map<int, int>& PendingSwaps() const { return pendingSwaps_; }
    const std::map<int, PelotonSlotMove>& SlotMoves() const { return slotMoves_; }
    const std::map<int, PelotonSwapLane>& SwapLanes() const { return swapLanes_; }
    const std::map<int, PelotonCamera>& Cameras() const { return cameras_; }
    const PelotonCamera* CurrentCamera() const { return currentCamera_; }
    bool OneSided() const { return oneSided_; }
    float RowSpacing() const { return rowSpacing_; }
    float ColumnSpacing() const { return columnSpacing_; }
    int FocusSlot() const { return focusSlot_; }
    float FocusDistanceOffset() const { return focusDistanceOffset_; }
    float GroupSpeed() const { return groupSpeed_; }
    float FormationDistance() const { return formationDistance_; }
    bool Regrouping() const { return regrouping_; }

    // Steps of Update, public so that a test can drive one alone.
    void UpdateSpeeds(float dt);
    void CheckSwapLanes();
    void ProcessSwaps();
    void UpdateRowOffsets(float dt);
    void QueueSwap(int front, int back);
    void UpdateDynamicCamera(float now, float dt);
    // Reads the dynamic cameras; true when at least one was stored.
    bool ReadCameraConfig(const std::string& file);

private:
    void BuildSlots(int passSide);
    void ChooseCameraFocusRow();
    void PlaceRider(const PelotonRider& rider, const PelotonSlot& slot) const;
    void PlaceCameraFrame();
    void CarryOutSwaps();
    void QueueNewSwap();
    void AdvanceSlotMove(float dt, int slot, PelotonSlotMove& move);
    void Hold(int slot);
    void ClearHold(int slot);
    bool Held(int slot) const;
    void NextCamera();
    void AvoidTerrain();
    std::int64_t NowMs() const;
    float RowOf(int slot) const;
    bool LineBlocked(mv2::scene::V3d from, mv2::scene::V3d to) const;

    PelotonSetup setup_;
    float rowSpacing_ = 0, columnSpacing_ = 0;
    std::map<int, PelotonSlot> slots_;
    bool oneSided_ = false;
    std::map<int, int> pendingSwaps_;  // front slot to back slot
    std::map<int, PelotonSlotMove> slotMoves_;
    std::map<int, PelotonRider> riders_;
    std::map<int, PelotonSwapLane> swapLanes_;  // by front slot
    float focusDistanceOffset_ = 0;
    int focusSlot_ = 0;
    bool regrouping_ = true;
    float regroupSpeed_ = 16;
    std::array<std::int64_t, 32> holdUntil_{}, startedAt_{};
    float groupSpeed_ = 0, formationDistance_ = 0, cameraDistance_ = 0;

    // The dynamic camera.
    std::unique_ptr<mv2::scene::Frame> cameraFrame_;
    std::map<int, PelotonCamera> cameras_;
    const PelotonCamera* currentCamera_ = nullptr;
    float cameraStart_ = 0, heldElapsed_ = 0;
    bool hold_ = false, holdTaken_ = false;
    mv2::scene::V3d cameraOffset_, push_;
    mv2::physics::Body* cameraBody_ = nullptr;  // in the physics world
};
