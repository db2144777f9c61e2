#pragma once

namespace mv2::rowlauncher {

// The launcher's entry: "--help" prints what it does; otherwise it shows its form,
// which starts the rowing program and closes. Always 0.
int LauncherWinMain(int argc, char** argv);

}  // namespace mv2::rowlauncher
