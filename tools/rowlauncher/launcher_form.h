#pragma once

#include "platform/window/dialog.h"

#include <filesystem>

#include <sys/types.h>

namespace mv2::rowlauncher {

// The rowing edition's program, the launcher's sibling in its folder.
inline constexpr const char* kRowingProgram = "MV2KTRow";

// The launcher's one form: as soon as it is active it starts the rowing program
// and closes, which ends the launcher.
class TEEMainFrm {
public:
    // `programFolder`: where the rowing program is looked for; the launcher's own
    // folder when empty.
    explicit TEEMainFrm(std::filesystem::path programFolder = {});

    // Shows the form until it closes itself.
    void run();

    static window::DialogTemplate Template();

    // The program the activation started, -1 when it could not be started.
    pid_t startedProgram() const { return started_; }

private:
    void OnActivate(window::Dialog& d);

    std::filesystem::path programFolder_;
    bool activated_ = false;
    pid_t started_ = -1;
};

}  // namespace mv2::rowlauncher
