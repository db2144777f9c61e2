#pragma once

#include <optional>
#include <string>

namespace mv2::mainapp {

// The message box the menus show: icon code 16 "error", 48 "warning", 64 "info",
// any other none. The title and the message are escaped: either may carry a name
// that came from the network.
std::string MessageBoxUpdate(const std::string& message, int iconCode, const std::string& title);

// The course-loading progress the menus are told while a ride loads: each new value
// up to 100 (the ready value 101 only when nothing was sent before it); once a value
// was sent and the ride is ready, the menus' frame runs without their time passing
// (the ride has taken over) until the next loading page resets the relay.
class LoadingProgressRelay {
public:
    struct Step {
        std::optional<std::string> update;  // the data update to send, when there is one
        bool menusAdvance = true;           // the menus' frame update runs with its time passing
    };
    Step next(int progress);
    // A new loading page starts from nothing sent.
    void reset() { lastSent_ = 0; }
    int lastSent() const { return lastSent_; }

private:
    int lastSent_ = 0;
};

}  // namespace mv2::mainapp
