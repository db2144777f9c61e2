/*
 * Passes the process arguments on and returns the result as exit status.
 */
#include "tools/serversetup/server_setup_main.h"

int main(int argc, char** argv) { return mv2::serversetup::ServerSetupWinMain(argc, argv); }
