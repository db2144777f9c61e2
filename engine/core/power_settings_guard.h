#pragma once

#include <map>

// Keeps the screen saver and the display's power saving away for one ride: it
// reads the low-power, power-off and screen-saver time-outs, keeps each by the
// action that sets it, and sets it to 0; its end writes every kept value back.
class PowerSettingsGuard {
public:
    PowerSettingsGuard();
    ~PowerSettingsGuard();
    PowerSettingsGuard(const PowerSettingsGuard&) = delete;
    PowerSettingsGuard& operator=(const PowerSettingsGuard&) = delete;

    // The kept time-outs in seconds, by their set action.
    const std::map<unsigned, int>& kept() const { return kept_; }

private:
    std::map<unsigned, int> kept_;
};
