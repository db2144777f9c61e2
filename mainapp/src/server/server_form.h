#pragma once

#include "mainapp/src/server/lan_server_form.h"
#include "mainapp/src/server/server_engine.h"
#include "platform/window/dialog.h"

#include <array>
#include <ctime>
#include <functional>
#include <string>

namespace mv2::mainapp {

// The status window of a dedicated Internet race server: the riders of the session
// with their latency, distances, speed and time in the session, the joins, the
// port, the course and a scheduled start. Its timer keeps the session going;
// closing it or "Stop Server" ends the program.
class MV2KTServerForm {
public:
    enum : int {
        kResource = 2001,
        IDC_RIDERS = 1000,
        IDC_START_PICKER = 1001,
        IDC_STARTED_ON = 1002,
        IDC_JOINS = 1003,
        IDC_RUNNING = 1004,
        IDC_PORT = 1005,
        IDC_COURSE = 1006,
        IDC_PUMP_LOAD = 1007,
        IDC_START_LABEL = 1008,
    };
    static constexpr uintptr_t kTimer = 901;
    static constexpr uint32_t kElapsedTextMs = 750;

    struct Setup {
        ServerWindowSetup window;
        std::string courseName;
        // The local time; the system's when empty.
        std::function<std::tm()> localTime;
    };

    static mv2::window::DialogTemplate Resource();

    explicit MV2KTServerForm(Setup setup);
    ~MV2KTServerForm();
    MV2KTServerForm(const MV2KTServerForm&) = delete;
    MV2KTServerForm& operator=(const MV2KTServerForm&) = delete;

    bool Create(mv2::window::HWND owner = nullptr);
    mv2::window::Dialog* dialog() const { return dialog_; }
    void UpdatePlayerList(uint32_t now);
    std::array<mv2::mp::MV2PlayerRecord, mv2::mp::kMaxSlots>& Players() { return players_; }

private:
    bool Handle(mv2::window::Dialog& d, mv2::window::UINT message, mv2::window::WPARAM wParam,
                mv2::window::LPARAM lParam);
    void OnInitDialog();
    void OnTimer();
    void OnSizing(mv2::window::Rect& proposed);
    void OnSize(int cx, int cy);
    void OnClose();
    void OnCancel();
    std::tm LocalTime() const;
    uint32_t Now() const { return clock_->milliseconds(); }

    Setup setup_;
    const ServerEngine& engine_;
    Clock* clock_;
    mv2::window::Dialog* dialog_ = nullptr;
    mv2::window::HWND hwnd_ = nullptr;
    std::array<mv2::mp::MV2PlayerRecord, mv2::mp::kMaxSlots> players_{};
    int minClientWidth_ = 0, minClientHeight_ = 0, minWindowWidth_ = 0, minWindowHeight_ = 0;
    int lastRiderCount_ = 0, joinCount_ = 0;
    std::array<uint32_t, mv2::mp::kMaxSlots> lastSeen_{}, firstSeen_{};
    int pumpTime_ = 0;
    bool started_ = false;
    uint32_t runningStart_ = 0, lastTextUpdate_ = 0;
    uint32_t dropped_ = 0;  // slots whose player was dropped, until their row shows it
    bool ended_ = false;
};

}  // namespace mv2::mainapp
