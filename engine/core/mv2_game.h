#pragma once

#include "engine/core/character_data_struct.h"
#include "engine/core/course_data_struct.h"
#include "engine/core/course_names.h"
#include "engine/core/equipment_struct.h"
#include "engine/core/frame_timer.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/personal_data_struct.h"
#include "engine/core/power_settings_guard.h"
#include "platform/base/export.h"
#include "platform/window/win32_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSettingsRegKey;
class EngineImplementation;
class EICamera;
class EIBike;
class EIOverlay;
class EIPeloton;
class EISceneObject;
class EITerrain;
class TriggerManager;
// The host program's voice handles (its online client's), kept for the race.
namespace mv2::online {
struct GVIDevice;
struct GTI2Connection;
struct GTI2Socket;
}  // namespace mv2::online

namespace mv2::gpu {
class Camera;
}
namespace mv2::ui2d {
class Font;
struct Brush;
}  // namespace mv2::ui2d
namespace mv2::scene {
struct RGBA;
}

namespace mv2::registry {
class Key;
}

// The session data of a hosted or joined race. The engine uses the connection flag
// and the game socket; the other members are kept for the host programs.
struct MV2ServerSession {
    bool IsConnectionFromNatNeg = false;
    int32_t GameSocket = 0;
    bool Reserved1 = false, Reserved2 = false;
    std::string Text;
    std::array<int32_t, 5> Counters{};  // cleared for a group-training start
    int32_t Value = 0;
    int32_t Counter = 0;  // cleared for a group-training start
    std::vector<std::string> List;
    std::map<std::string, std::string> Map;
};

// One region of the 3 x 3 touch grid over the camera raster, in pixels.
struct MV2TouchRegion {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A scene prop the trigger scripts name by number.
struct MV2ScriptProp {
    int32_t id = 0;
    EISceneObject* object = nullptr;
};

// The engine object: it owns the settings records and everything a ride is made of,
// and every part of the engine reaches the others through it. One object serves the
// process (Instance()); a test may construct its own, which then stands in as that
// object for as long as it lives.
class MV2_EXPORT_CLASS MV2Game {
public:
    MV2Game();
    virtual ~MV2Game();
    // Copies would share the records and free them twice; the engine never copies.
    MV2Game(const MV2Game&) = delete;
    MV2Game& operator=(const MV2Game&) = delete;

    // The engine object, created on first use; null when it cannot be made.
    static MV2Game* Instance();
    // The engine object, or null before the first Instance().
    static MV2Game* GetInstance() { return _instance; }

    // The records of the engine object (null before their first reading).
    static _GameStruct* GetGameData() { return _instance ? _instance->GameData.get() : nullptr; }
    static _CourseDataStruct* GetCourseData() { return _instance ? _instance->CourseData.get() : nullptr; }
    static _EquipmentStruct* GetEquipData() { return _instance ? _instance->EquipData.get() : nullptr; }
    static _GlobalDataStruct* GetGlobalData() { return _instance ? _instance->GlobalData.get() : nullptr; }

    // Settings records, each read from and written to the registry value by value.
    void ReadRegistryGameData();
    void WriteRegistryGameData(bool all);
    void ReadRegistryPersonalData(int unused);
    void WriteRegistryPersonalData(bool unused);
    void ReadRegistryEquipmentData();
    void WriteRegistryEquipmentData(bool all);
    // -1 keeps the sport whose product key is in use.
    void ReadRegistryGlobalData(int sport);
    void WriteRegistryGlobalData(bool all);
    // Values kept for an installer and for the programs that read them by name.
    void WriteRegistryExtraGlobalDataForMigration();
    // The rider's settings for the current course, into `record` or (null) the
    // engine's own record.
    void ReadRegistryCourseData(_CourseDataStruct* record);
    // The engine's course settings and its computer riders; the flag is not used.
    void WriteRegistryCourseData(bool unused);
    // Carry the machine-wide values of one course from one product key to the other.
    void ReadRegistryExtraCourseDataForMigration(int sport, int index);
    void WriteRegistryExtraCourseDataForMigration(int sport, int index);
    // Frees what a course record owns but the positional-sound numbers.
    void DeleteAllocatedCourseData(_CourseDataStruct* record);
    // The 32 rider records of the current profile and course.
    void ReadRegistryCharacterData();

    // The course description reader and its release for a host that loads the engine
    // library (the main program's menus): the free functions are not exported.
    bool ReadCourseDescriptionOf(_CourseDataStruct* record, int sport, int index);
    void FreeCourseDescriptionOf(_CourseDataStruct* record);

    // Profiles: the names below the equipment key (course keys left out), and the
    // removal of a profile's key below the product key.
    int EnumProfileNames();
    void DeleteUserProfile(const char* name);

    // The data folder of a course of the current sport, made when missing, with a
    // trailing separator. `out` is left as it is when there is no engine object or
    // game record, or when the folder cannot be made.
    static void GetCourseFolder(std::string& out, int course);

    // ---- the rendering device and its camera ----
    // The device, made on first use; the engine object's end deletes it.
    static EngineImplementation* GetEI();
    // Lists the adapters and their video modes through the device (the arguments
    // are the device's: take the engine down after listing, attach the plug-ins).
    // Without a game record, or outside a ride (sport -1), the plug-ins are attached;
    // outside a ride the engine also stays up after listing.
    bool EnumDisplayAdaptersAndResolutions(bool terminateAfterListing, bool attachPlugins);
    const std::vector<std::string>* GetDisplayAdapters();
    const std::vector<std::string>* GetVideoResolutions(int adapter);
    bool PrepCamera(const mv2::scene::RGBA& colour);
    bool FinalizeCamera(float speed, const int32_t* statistics, void* unused);
    mv2::ui2d::Brush* Get2DBrush();
    mv2::gpu::Camera* RWCamera();
    // Raster sizes of the device camera's render camera; 0 without one.
    int GetCameraHeight();
    int GetCameraWidth();
    void GetRW2DScales(float* x, float* y);
    // The 2D layer's fonts and their count (null and 0 without the layer).
    std::shared_ptr<mv2::ui2d::Font>* GetRWFonts(int* count);
    void OrientCameraViaMouse(int dx, int dy);
    // Moves the free camera along the course by the speed (mph) over the frame.
    void MoveCameraViaSpeed(float mph);
    // The device's window, only when the device exists (none is made for it).
    void SetMVSessionWindowHandle(mv2::window::HWND window);
    // Lays the touch regions out for the current camera view and returns its width.
    int InternalGetCameraWidth();

    // ---- touch regions ----
    // The region 0..8 whose inside holds the point (x in the low, y in the high 16
    // bits, both signed); -1 on an edge or outside. Points are in window pixels.
    int GetTouchscreenRegion(mv2::window::LPARAM point) const;
    // Lays the countdown pictures and the corner logo out again after a size change.
    void ResizeWindow();

    // ---- camera control (engine/world/camera_control.h) ----
    // The rider of a slot at (x, y, z) along its spline: its current spline point and
    // the camera's target point, searched among all points with `search`. Nothing
    // without the device's camera.
    void UpdateCurrSplinePosAndCameraTarget(int slot, float x, float y, float z, bool search);
    // The render camera as a course-side camera looking at the rider of a slot.
    // Nothing without that rider or the device's camera.
    void PositionStaticCamera(int slot);
    // The frame tick's camera work for the followed rider is the render window's
    // (CMovantrisForm::UpdateFollowedRiderCamera).

    // ---- riders ----
    // Slot i of Bikes while i is below the game record's NumBikes, else null.
    static EIBike* GetBike(int i);
    static EIBike** GetBikes() { return _instance ? _instance->Bikes : nullptr; }
    // Deletes the rider of slot i and empties the slot, while i is below NumBikes.
    void RemoveBike(int i);
    // The spline a rider of the slot rides (0..3) and its length in feet.
    int GetBikeSplineIndex(int slot) const;
    float GetCourseLength(int slot) const;

    // ---- course loading and the ride's end ----
    // Starts the rendering device on the window with a video mode (-1: the running
    // device) and, unless only the settings are wanted, prepares the course's
    // script paths. False when the device did not start or Courses.txt does not
    // describe the course.
    bool PreLoadCourse(mv2::window::HWND window, int videoMode, const char* modeText, bool settingsOnly);
    // Shows the loading screen, loads the course with its riders, motorcycles and
    // overlays; 0 when loaded, not 0 when the course world did not load.
    int LoadCourse(mv2::window::HWND window);
    // The course world, the riders and the motorcycles of the course described.
    void SetCourseDataAndLoadFiles();
    // One loading-screen frame with the percent done and a status text; the window's
    // messages are served on the way (timers wait, a quit is kept for the ride).
    void DisplayLoadingScreenStatus(int percent, const char* text);
    // A network player left: its rider rides on as a computer rider (or, for a
    // spectator, goes).
    void RemoveLiveBike(int slot);
    // The frame's traffic and pedestrians, and its physics step (the frame time held
    // to 5 .. 100 ms); nothing without a course world.
    void MoveAmbientObjects();
    void ApplyPhysicsAndCollisions();
    // The riders' physics of the frame after they all moved: InitiatePhysics for every
    // occupied slot in slot order, then, with a rider and the course's physics world,
    // one more step of that world by 0.01 s.
    void InitiateBikePhysics();
    // The course world's test of a rider against the trigger lines and the walkers
    // (EITerrain::CheckCollisionsWithSceneObjects); 0 and both outputs -1 without one.
    int CheckCollisionsWithSceneObjects(int bike, int* triggerOut, int* pedestrianOut);
    // The course world's memory pack as the file system at a ride's start, and set aside
    // (suspend) or back; nothing without a course world.
    void ActivateTerrainMemFileSystem();
    void SuspendTerrainMemFileSystem(bool suspend);
    // Ends a ride; with keepDevice the rendering device stays for the menus.
    void Shutdown(bool keepDevice);
    // Draws the ride's scene for a frame between the camera's preparation and its
    // finish (the heads-up display is the camera's).
    void Render();
    // A whole frame for a host that drives the frames itself: the camera's preparation,
    // the scene (or, without `renderScene`, only the loading picture), the camera's
    // finish, in which the post-render callback gets `userData` (the engine object when
    // null), and the frame clock's step. False, with nothing drawn, when the camera
    // did not begin its frame.
    bool RenderWithCameraPrep(bool renderScene, void* userData);
    // The host's drawing over every frame (null: none).
    void SetPostRenderSceneCallback(void (*callback)(void*));
    // What the post-render callback of the frame being finished gets.
    void* PostRenderSceneUserData() { return postRenderUserData_ ? postRenderUserData_ : this; }

    // ---- voice and game-service handles kept for the host ----
    mv2::online::GVIDevice* GetGameSpyVOIPCaptureDevice() const { return VOIPCaptureDevice; }
    mv2::online::GTI2Connection* GetGameSpyVOIPConnection() const { return VOIPConnection; }
    mv2::online::GVIDevice* GetGameSpyVOIPPlaybackDevice() const { return VOIPPlaybackDevice; }
    mv2::online::GTI2Socket* GetGameSpyVOIPSocket() const { return VOIPSocket; }
    void SetGameSpyVOIPCaptureDevice(mv2::online::GVIDevice* device) { VOIPCaptureDevice = device; }
    void SetGameSpyVOIPConnection(mv2::online::GTI2Connection* connection) { VOIPConnection = connection; }
    void SetGameSpyVOIPPlaybackDevice(mv2::online::GVIDevice* device) { VOIPPlaybackDevice = device; }
    void SetGameSpyVOIPSocket(mv2::online::GTI2Socket* socket) { VOIPSocket = socket; }
    bool GetNeedToStartInGameVOIPServer() const { return NeedToStartInGameVOIPServer; }
    bool GetIsConnectionFromNatNeg() const { return ServerSession.IsConnectionFromNatNeg; }
    void SetIsConnectionFromNatNeg(bool fromNatNeg) { ServerSession.IsConnectionFromNatNeg = fromNatNeg; }
    EIOverlay* GetCircleLogo() const { return CircleLogo; }

    // Voice callbacks of the host program; null clears one.
    using VOIPPlayerListCallbackFn = void (*)(unsigned char* data, unsigned int length);
    using VOIPCallbackFn = void (*)(int slot, unsigned char* data, unsigned int length);
    using VOIPCreatePlayerCallbackFn = void (*)(unsigned int slot, char* name, char* extra);
    using VOIPDeletePlayerCallbackFn = void (*)(unsigned int slot);
    void RegisterGameSpyVOIPCallback(VOIPCallbackFn callback) { VOIPCallback = callback; }
    void RegisterGameSpyVOIPCreatePlayerCallback(VOIPCreatePlayerCallbackFn callback) {
        VOIPCreatePlayerCallback = callback;
    }
    void RegisterGameSpyVOIPDeletePlayer(VOIPDeletePlayerCallbackFn callback) { VOIPDeletePlayerCallback = callback; }
    void RegisterGameSpyVOIPPlayerListCallback(VOIPPlayerListCallbackFn callback) { VOIPPlayerListCallback = callback; }
    // What the multiplayer manager hands on to the host's voice: each goes to its
    // callback when one is registered, and does nothing otherwise.
    void ProcessGameSpyCreatePlayer(unsigned int slot, char* name, char* extra);
    void ProcessGameSpyDeletePlayer(unsigned int slot);
    void ProcessGameSpyPlayerList(unsigned char* data, unsigned int length);
    void ProcessGameSpyVOIP(int slot, unsigned char* data, unsigned int length);
    // What the host's voice and its game-service client hand to the race session.
    // Each does nothing without a session. The list goes from the host to every
    // player; a voice packet is relayed by the host to the others (relay) or sent
    // to the host through the connection of local bike index.
    void GameSpySendPlayerList(unsigned char* data, unsigned int length);
    void GameSpySendVOIP(int index, bool relay, unsigned char* data, unsigned int length);
    // A datagram of the game socket: true when it was a query of the online
    // reporting and has been taken, false when the caller must handle it.
    bool ServerProcessGameSpyMessages(unsigned int address, unsigned short port, const char* data, int length,
                                      void* socket);
    // True when the address (4 bytes of IPv4 address, then 2 bytes of port) is the
    // own address of the session's host peer; false on a client or without a session.
    bool IsServer(void* address);
    // Asks the host program to start its in-game voice server (the flag stays set).
    void StartInGameVOIPServer() { NeedToStartInGameVOIPServer = true; }

    // Called with the engine object after the scene and the heads-up display are drawn,
    // while the camera's raster is still bound and before the frame is shown: a host
    // program draws its menus over the frame there.
    void (*PostRenderSceneCallback)(void*) = nullptr;
    mv2::online::GVIDevice* VOIPCaptureDevice = nullptr;
    mv2::online::GTI2Connection* VOIPConnection = nullptr;
    mv2::online::GVIDevice* VOIPPlaybackDevice = nullptr;
    mv2::online::GTI2Socket* VOIPSocket = nullptr;
    bool NeedToStartInGameVOIPServer = false;
    VOIPPlayerListCallbackFn VOIPPlayerListCallback = nullptr;
    VOIPCallbackFn VOIPCallback = nullptr;
    VOIPCreatePlayerCallbackFn VOIPCreatePlayerCallback = nullptr;
    VOIPDeletePlayerCallbackFn VOIPDeletePlayerCallback = nullptr;
    uint64_t LoadingKeepAliveTime = 0;  // ms of the network clock
    int32_t CameraWidth = 0;            // the raster width TouchRegions were laid out for
    std::array<MV2TouchRegion, 9> TouchRegions{};
    std::unique_ptr<::PowerSettingsGuard> PowerSettingsGuard;  // one ride's
    mv2::window::HWND HostWindow = nullptr;
    std::unique_ptr<_GameStruct> GameData;
    std::unique_ptr<_CourseDataStruct> CourseData;
    std::unique_ptr<_EquipmentStruct> EquipData;
    std::vector<std::string> ProfileNames;
    std::unique_ptr<_GlobalDataStruct> GlobalData;
    std::unique_ptr<_PersonalDataStruct> PersonalData;
    std::unique_ptr<CharacterBlock> CharacterData;
    CourseNames CourseNameTable;
    // The course objects, made by course loading and freed by Shutdown.
    EIOverlay* LoadingOverlay = nullptr;
    std::array<EIOverlay*, 4> CountdownOverlays{};  // "3", "2", "1", "go"
    EIOverlay* CircleLogo = nullptr;
    EIBike** Bikes = nullptr;  // 32 slots
    std::array<bool, 4> CountdownShown{};
    int32_t LoadResult = 0;
    EITerrain* Terrain = nullptr;
    std::unique_ptr<::FrameTimer> FrameTimer;
    float OwnSpeed = 0;  // mph
    int32_t MaxBikes = 32;
    int32_t TurnValue = 0;  // -127..127
    ::TriggerManager* TriggerManager = nullptr;
    std::vector<MV2ScriptProp> ScriptProps;
    std::array<int32_t, 32> Places{};  // race place of each slot: 1 leader, 0 no rider
    // Appends a scene object to the render list and returns its index there; the object
    // keeps the flag and the index itself (EISceneObject::AddToRenderList). Every call
    // appends it again.
    int AddSceneObjectToRenderList(EISceneObject* object, bool flag);
    std::vector<EISceneObject*> RenderList;  // scene objects drawn every frame, not owned
    EISceneObject* LeadMotorcycle = nullptr;
    int32_t EquipmentStatus = 1;                 // 0 connected, 100 waiting for the machine, else failed
    std::array<float, 21> GradeSpeedTable{};     // a speed per grade from -10 % to +10 %; -1 none yet
    float SkateReading = 0;                      // mph: on a skating course the machine's speed (the coasting's target)
    EISceneObject* KardosaMotorcycle = nullptr;  // the exhibit mode's motorcycle, never drawn
    EIOverlay* ExhibitVideo = nullptr;
    MV2ServerSession ServerSession;
    EIPeloton* Peloton = nullptr;
    // The range (cycles a minute) over which the formation scatters its riders' clip
    // rates, so that a peloton does not pedal in step.
    int32_t PelotonRateJitter = 10;
    bool LegacyRegistry = false;  // use the legacy product keys
    // While set the course world leaves the traffic's visibility as it is; every
    // engine start clears it.
    bool HistoryPaused = false;

    // How the engine object's end takes the rendering device with it; set by the
    // first GetEI(), so that an engine that never made a device needs none.
    static void (*DeleteRenderingDevice)();

protected:
    // Reopens `key` on the profile key below the process-wide registry path.
    void PrepForRegReadOfProfileData(mv2::registry::Key* key, const char* name);
    // Reopens `key` on the current course below the process-wide registry path.
    void PrepForRegReadOfCharData(mv2::registry::Key* key);

private:
    static MV2Game* _instance;

    // The current profile's name for the keys of a pass, or null without a personal record.
    const char* ProfileNameForKeys() const;
    CSettingsRegKey ProductKeyForRead() const;
    void* postRenderUserData_ = nullptr;  // the host's data for the frame RenderWithCameraPrep finishes
    // A quit that came while the course loaded, posted again once it has.
    bool quitDuringLoading_ = false;
    int quitCode_ = 0;
    CSettingsRegKey ProfileKeyForRead() const;
    // Stores the current profile name in the product key, then opens (creating)
    // the profile key, or its course key, for a writer's own values.
    CSettingsRegKey ProfileKeyForWrite(int courseSport = -1, int courseIndex = -1) const;
    // The sport whose keys and rules apply: the game record's, else the registry's.
    int CurrentSport() const;
    void WriteRegistryCharacterData(CSettingsRegKey& courseKey);
};
