#pragma once

#include "engine/core/global_data_struct.h"
#include "mainapp/src/server/lan_race.h"
#include "mainapp/src/server/server_engine.h"
#include "mainapp/src/server/texture_choice.h"
#include "platform/clock/clock.h"
#include "platform/window/dialog.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mv2::mainapp {

// What a dedicated server's window works with: the engine's functions and global
// record, where the program's files are, the clock, and the program's hooks: the
// online-session manager's update and shutdown and the skeleton's quit flag.
struct ServerWindowSetup {
    const ServerEngine* engine = nullptr;
    _GlobalDataStruct* settings = nullptr;
    std::filesystem::path programFolder = ".";  // Courses.txt and the custom textures
    int sport = 2;
    Clock* clock = nullptr;  // the system clock when null
    std::function<void()> onlineUpdate, onlineShutdown, quit;
};

// The LAN server administrator window of a dedicated LAN race server: the attendant
// picks a course, sets the start and the race distance, starts or restarts the
// race, watches every participant's row, changes a participant's avatar and races
// the two ghosts of the course's best times (LanRace). Its timer keeps the session
// going; closing it ends the program.
class MV2KTLANServerForm {
public:
    enum : int {
        kResource = 2002,
        IDC_COURSES = 1040,
        IDC_START_COURSE = 1039,
        IDC_START_AT = 1023,
        IDC_RESTART = 1042,
        IDC_RESTART_AT = 1043,
        IDC_RACE_DISTANCE = 1061,
        IDC_TODAY = 1044,
        IDC_ALL_DAYS = 1045,
        IDC_REFRESH_BEST = 1060,
        IDC_FEMALE_GHOST = 1048,
        IDC_MALE_GHOST = 1055,
        IDC_FEMALE_TIME = 1056,
        IDC_MALE_TIME = 1057,
        IDC_FEMALE_DATE = 1058,
        IDC_MALE_DATE = 1059,
        IDC_FASTEST_FEMALE = 1063,
        IDC_FASTEST_MALE = 1064,
        IDC_FEMALE_RIDER_TEX = 1046,
        IDC_FEMALE_BIKE_TEX = 1047,
        IDC_MALE_RIDER_TEX = 1052,
        IDC_MALE_BIKE_TEX = 1051,
        IDC_BROWSE_FEMALE_RIDER = 1049,
        IDC_BROWSE_FEMALE_BIKE = 1050,
        IDC_BROWSE_MALE_RIDER = 1053,
        IDC_BROWSE_MALE_BIKE = 1054,
        IDC_PARTICIPANTS = 1011,
    };
    static constexpr uintptr_t kRaceTimer = 901;
    // The restart goes out this long after the new session parameters.
    static constexpr uintptr_t kRestartTimer = 903;
    static constexpr uint32_t kRestartDelayMs = 500;
    static constexpr uint32_t kBroadcastMs = 200;
    static constexpr const char* kCaption = "LAN Trelvan Server Administrator";

    static mv2::window::DialogTemplate Resource();

    explicit MV2KTLANServerForm(ServerWindowSetup setup);
    ~MV2KTLANServerForm();
    MV2KTLANServerForm(const MV2KTLANServerForm&) = delete;
    MV2KTLANServerForm& operator=(const MV2KTLANServerForm&) = delete;

    // Shows the window (modeless); false when it cannot be made.
    bool Create(mv2::window::HWND owner = nullptr);
    mv2::window::Dialog* dialog() const { return dialog_; }
    LanRace& race() { return *race_; }
    const std::filesystem::path& sessionRoot() const { return sessionRoot_; }

private:
    bool Handle(mv2::window::Dialog& d, mv2::window::UINT message, mv2::window::WPARAM wParam,
                mv2::window::LPARAM lParam);
    void OnInitDialog();
    void LoadCourseList();
    void OnSelChangeCourseList();
    void OnStartSelectedCourse();
    void OnRestart();
    void SendRestart();
    void OnRefreshBestTimes();
    void OnDblClkParticipant();
    void OnTimer();
    // The online update and the multiplayer pass; the state changes it brings are
    // kept for the next race tick.
    void PumpSession();
    void OnClose();
    void BrowseTexture(int ghost, TextureKind kind);
    void SaveServerSettings();
    std::filesystem::path GetSessionFolder() const;
    void LoadBestTimes(const std::filesystem::path& folder, bool force);
    void ShowRows();
    void ShowBestTimes();
    void SetHostSessionParams();
    float Number(int id) const;
    RaceFormValues FormValues() const;
    uint32_t Now() const { return clock_->milliseconds(); }

    ServerWindowSetup setup_;
    const ServerEngine& engine_;
    Clock* clock_;
    std::filesystem::path sessionRoot_;
    std::unique_ptr<LanRace> race_;
    mv2::window::Dialog* dialog_ = nullptr;
    mv2::window::HWND hwnd_ = nullptr;
    uint32_t lastTickMs_ = 0, lastBroadcastMs_ = 0;
    bool closed_ = false;
    struct {
        bool assigned = false, listChanged = false, courseData = false, attemptFailed = false;
    } pending_;
};

}  // namespace mv2::mainapp
