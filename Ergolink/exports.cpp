// libErgolink.so is ergolink_core linked whole; this unit only gives the shared
// library a source of its own and the version it reports.
#include "Ergolink/Ergolink.h"
