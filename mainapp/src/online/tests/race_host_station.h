#pragma once

#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "platform/clock/clock.h"

#include <memory>
#include <string>
#include <vector>

namespace mv2::mainapp::test {

// A race host of the main program on a machine of its own: the engine's session
// in the main program's build, with its online client (reporting, NAT negotiation,
// voice) in a library of its own, as the engine library keeps its own beside the
// program's. A test that joins it with the program's online front end so runs both
// sides of one NAT negotiation in one process, each with its own negotiation.
// Its rider talks into a generated microphone (a 440 Hz tone) all the time.
class RaceHostStation {
public:
    struct Setup {
        Clock* clock = nullptr;  // the test's, for the session and the online client
        online::OnlineEndpoints endpoints;
        online::HostResolver resolver = nullptr;
    };
    virtual ~RaceHostStation() = default;

    // Hosts a rowing race for the Internet with a rider of its own; false when the
    // session does not start.
    virtual bool Start(const Setup& setup) = 0;
    // One pass of the session and 20 ms of the microphone and the speakers.
    virtual void Pump() = 0;
    virtual int Port() const = 0;
    virtual int Slot() const = 0;
    virtual bool Reporting() const = 0;
    // The host's speakers play a talker of that race slot.
    virtual bool Hears(int slot) = 0;
    virtual std::vector<std::string> Log() const = 0;
};

}  // namespace mv2::mainapp::test

// The station, made by its library.
extern "C" mv2::mainapp::test::RaceHostStation* MakeRaceHostStation();
