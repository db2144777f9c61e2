#pragma once

#include "platform/clock/clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mv2::testing {

using Bytes = std::vector<uint8_t>;

// "02 30 41" -> {0x02, 0x30, 0x41}; spaces are optional between pairs.
Bytes hexBytes(std::string_view hex);
// The characters of a text as bytes.
Bytes textBytes(std::string_view text);

// A simulated machine on the far end of a pseudo-terminal pair. The code under test
// opens devicePath() as its serial port; the machine logs every byte that arrives,
// answers with scripted replies and with what its handler does, and sends bytes of its
// own with send(). Simulators of particular machines own one and set its handler. The machine keeps the port side of
// the pair open itself, so the code under test can close and reopen the port without the pair going away, and sets it
// to raw mode so no byte is translated before the code configures it.
class PtyMachine {
public:
    // `clock`, when given, stamps each arrival: tests that run the code under test on
    // a fake clock measure its timing in that clock.
    explicit PtyMachine(const Clock* clock = nullptr);
    ~PtyMachine();
    PtyMachine(const PtyMachine&) = delete;
    PtyMachine& operator=(const PtyMachine&) = delete;

    const std::string& devicePath() const { return path_; }

    // Writes bytes towards the code under test.
    void send(const Bytes& data);
    void send(std::string_view text) { send(textBytes(text)); }

    // Replies `reply` each time `request` has arrived (matched in arrival order; bytes
    // before a match are passed over). A `once` rule is dropped after its first match.
    void replyTo(const Bytes& request, const Bytes& reply, bool once = false);
    void clearReplies();
    // A silent machine still logs what arrives but answers nothing.
    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    // A machine that stops reading lets its input back up, as a stalled line does.
    void setReading(bool reading) { reading_ = reading; }

    // Runs on the machine's own thread for every chunk that arrives, after it is logged
    // and the scripted replies are sent (the handler is skipped while silent).
    using Handler = std::function<void(const Bytes& chunk)>;
    void setHandler(Handler handler);

    struct Arrival {
        uint32_t atMs;  // clock time of the arrival (0 without a clock)
        Bytes data;
    };
    Bytes received() const;
    std::vector<Arrival> arrivals() const;
    void clearReceived();

    // Waits (real time, bounded) until `done` holds, re-checked on every arrival.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) const;
    bool waitForReceived(size_t count, int timeoutMs = 5000) const;
    // True while every byte sent to the machine has been read and answered.
    bool idle() const;
    // Bytes sent towards the code under test that have reached its port and are
    // not read yet (a machine that reports on its own paces itself by them).
    size_t unreadAtPort() const;

    // Stops answering and logging; an owner whose handler uses its own members calls it
    // first in its destructor.
    void stop();
    // Ends the machine: the code under test then sees the line go away.
    void hangUp();

private:
    struct Rule {
        Bytes request, reply;
        bool once;
    };
    void run();
    void answer(const Bytes& chunk);

    const Clock* clock_;
    int master_ = -1;
    int heldPort_ = -1;
    std::string path_;
    std::atomic<bool> running_{true};
    std::atomic<bool> busy_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> reading_{true};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Arrival> arrivals_;
    std::vector<Rule> rules_;
    Bytes pending_;  // arrived bytes not yet matched by a rule
    Handler handler_;
    std::thread thread_;
};

}  // namespace mv2::testing
