/*
 * Runs the diagnostics utility on the unchanged command line and returns its exit code.
 */
#include "tools/diag/diag_main.h"

int main(int argc, char** argv) { return mv2::diag::DiagWinMain(argc, argv); }
