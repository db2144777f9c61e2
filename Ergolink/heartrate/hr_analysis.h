#pragma once

#include "Ergolink/heartrate/heart_rate_glue.h"

// The equipment library's heart-rate analysis: one analyzer for the library, fed from
// the session's heart-rate source and published into the live record, where
// HLDXGetFirstBeatData reads it. The session functions and the ANT module call these.
namespace ergolink {

// Library load and unload.
void HRAnalysisCreate();
void HRAnalysisDestroy();

// 0 when the source can be used, -1 when the pod kit or its monitor is missing (and
// no replay was asked for); open = false prepares the pushed (ANT) source.
int SuuntoOpen(bool open);
int SuuntoLoadLibrary();
void SuuntoClose();
// Starts a new analysis from the rider data of the live record: true when it runs.
bool HRAnalysisStart();
// interval > 0: one beat interval in ms from a pushed source; -1: poll the belts.
// Returns the heart rate, 0 when none is known or the session does not run.
int HRAnalysisUpdate(int interval);

// A demonstration without a belt: the built-in recording replaces a missing pod kit.
// Also switched on by MV2_HR_REPLAY=1 at library load.
void HRAnalysisRequestReplay(bool requested);

// The library's analysis, for tests.
mv2::heartrate::HeartRateGlue& heartRateAnalysis();

}  // namespace ergolink
