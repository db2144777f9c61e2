/*
 * Hands the command line to LauncherWinMain and returns its status.
 */
#include "tools/rowlauncher/launcher_main.h"

int main(int argc, char** argv) { return mv2::rowlauncher::LauncherWinMain(argc, argv); }
