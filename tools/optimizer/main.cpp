/*
 * Passes the command line to OptimizerWinMain and returns its result as the exit code.
 */
#include "tools/optimizer/optimizer_main.h"

int main(int argc, char** argv) { return mv2::optimizer::OptimizerWinMain(argc, argv); }
