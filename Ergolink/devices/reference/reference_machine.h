#pragma once

// The device module of machines that speak the reference protocol over a serial port:
// the bike (code 40) and the running machine (code 119). One ReferenceMachine serves
// each; they share the code and never their state.

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <string>

namespace ergolink {

extern const DeviceModule kBikeReferenceModule;  // code 40
extern const DeviceModule kRunReferenceModule;   // code 119

// Target grade in tenths of a percent, and whether the machine reports km/h.
extern int g_nBikeRefGrade;
extern bool g_bBikeRefMetric;
extern int g_nRunRefGrade;
extern bool g_bRunRefMetric;

class ReferenceMachine {
public:
    ReferenceMachine(const char* sourceUnit, int& grade, bool& metric)
        : unit_(sourceUnit), grade_(grade), metric_(metric) {}

    int Open();
    int Test();
    bool Start();
    void Loop();
    void SetLoad();
    int Close();

private:
    struct LoopState;
    void ReadIdentifyReply();
    void TakeDataReply(LoopState& s, const std::string& frame, int& turn);
    void TakeButtons(LoopState& s, uint8_t status);
    int ScaleSteering(int raw) const;
    void Send(const std::string& frame);
    void LogRefusedFrame(const std::string& frame) const;
    // After a request: reads the answer into the loop's buffer as it arrives,
    // until it is whole or the time is up.
    void CollectAnswer(LoopState& s, uint32_t withinMs);

    const char* unit_;
    int& grade_;
    bool& metric_;
};

ReferenceMachine& BikeReference();
ReferenceMachine& RunReference();

// The module operations of the dispatch table.
int BikeReferenceOpen();
int BikeReferenceTest();
bool BikeReferenceStart();
void BikeReferenceLoop();
void BikeReferenceSetLoad();
int BikeReferenceClose();

int RunReferenceOpen();
int RunReferenceTest();
bool RunReferenceStart();
void RunReferenceLoop();
void RunReferenceSetLoad();
int RunReferenceClose();

}  // namespace ergolink
