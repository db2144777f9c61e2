#include "tools/rowlauncher/launcher_form.h"

#include "platform/window/messages.h"
#include "tools/common/program_start.h"

#include <iostream>
#include <string>
#include <utility>

namespace mv2::rowlauncher {

using namespace mv2::window;

TEEMainFrm::TEEMainFrm(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

DialogTemplate TEEMainFrm::Template() {
    DialogTemplate t;
    t.caption = "Movantris 2 KT for Rowing";
    t.cx = 191;  // 287 by 133 pixels
    t.cy = 82;
    t.font = "MS Sans Serif";
    return t;
}

void TEEMainFrm::run() {
    Dialog::runModal(Template(), nullptr, [this](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
        if (message != WM_ACTIVATE || loWord(wParam) == WA_INACTIVE) return false;
        OnActivate(d);
        return true;
    });
}

void TEEMainFrm::OnActivate(Dialog& d) {
    if (activated_) return;  // the form closes on its first activation
    activated_ = true;
    // The program beside the launcher, whatever folder the launcher was started
    // in; it runs in the launcher's working folder, with no arguments.
    const std::filesystem::path folder = programFolder_.empty() ? tools::OwnFolder() : programFolder_;
    std::string error;
    started_ = tools::StartProgram(folder / kRowingProgram, {}, {}, &error);
    // Nothing is shown to the rider; the reason goes to the error stream.
    if (started_ < 0) std::cerr << "MVEE: " << error << "\n";
    d.endDialog(IDOK);
}

}  // namespace mv2::rowlauncher
