#pragma once

// A Trelvan 16-to-1 hub with its bikes on a pseudo-terminal, from the hub's
// side. Commands are frames STX, command, payload, ETX, LF (lengths by command
// and, for registration, by the hub's version); the hub answers '6' and LF
// (a refusal: "21" and LF):
//   0x01 start polling, 0x02 stop polling (no answer), 0x10 set configuration
//   (location, network digit, weights), 0x11 the configuration as text lines,
//   0x12 reset to an empty bike list, 0x13 register a bike (version 1 and later:
//   slot + 1 first; then 00 04 A3 and the ID), 0x16 a bike's grade (00 04 A3,
//   ID, sign, two hex digits of tenths), 0x17 remove slot - 1 (not on version 0),
//   0x20 / 0x21 enable / disable a bike by ID.
// The configuration text: "Version <v> Bike Network: <network + 1>",
// "Location: US|EU", "Weight: lbs|kg", "Bikes: <n>", then one line per slot up
// to the last one used: "Slot <nn>: [0x12,0x34,0x56] Enabled <0|1>" (a removed
// bike leaves [0xFF,0xFF,0xFF]).
// While polling, each enabled bike reports in turn, one round every `roundMs`
// of the clock, once the port has read the last round: 27-byte records (version
// 0: 33) "R01", the three ID bytes (version 0: "R00001" and the ID as hex
// text), the speed unit ('0' km/h, '1' mph), speed in tenths, cadence, power
// and heart rate as three digits each, "0000000", LF. Rounds go out from
// pump(now): on the code's own clock (a test calls it from the clock's sleeps),
// or from a thread of real time (runOnRealTime).

#include "testing/pty_machine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv2::testing {

class Hub16Sim {
public:
    struct Id {
        uint8_t b[3] = {};
        bool operator==(const Id& o) const { return std::memcmp(b, o.b, 3) == 0; }
    };
    struct Report {
        bool kmh = false;
        int speedTenths = 0, cadence = 0, power = 0, heartRate = 0;
    };
    struct Grade {
        Id id;
        int tenths = 0;
        uint32_t atMs = 0;
    };

    Hub16Sim(const Clock* clock, int version) : clock_(clock), version_(version), pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~Hub16Sim() {
        realTime_ = false;
        if (realThread_.joinable()) realThread_.join();
        pty_.stop();
    }
    PtyMachine& pty() { return pty_; }

    // What each bike sends while the hub polls it.
    void setReport(Id id, Report report) {
        std::lock_guard lock(mutex_);
        bikeFor(id).report = report;
    }
    // A bike whose radio has gone quiet: the hub sends nothing for it.
    void setQuiet(Id id, bool quiet) {
        std::lock_guard lock(mutex_);
        bikeFor(id).quiet = quiet;
    }
    void refuseRegistrations(bool refuse) {
        std::lock_guard lock(mutex_);
        refuse_ = refuse;
    }
    // Bikes the hub holds already (slot order), enabled or not.
    void preload(Id id, bool enabled) {
        std::lock_guard lock(mutex_);
        slots_.push_back({id, enabled});
    }
    void setRoundMs(uint32_t ms) {
        std::lock_guard lock(mutex_);
        roundMs_ = ms;
    }

    bool polling() const {
        std::lock_guard lock(mutex_);
        return polling_;
    }
    std::vector<Grade> grades() const {
        std::lock_guard lock(mutex_);
        return grades_;
    }
    std::vector<Bytes> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // The slots as the hub holds them: the ID and whether the bike is enabled.
    struct Slot {
        Id id;
        bool enabled = false;
    };
    std::vector<Slot> slots() const {
        std::lock_guard lock(mutex_);
        return slots_;
    }

    // Sends the next round when it is due and the port has read the last one,
    // and waits (bounded) until the round has reached the port.
    void pump(uint32_t nowMs) {
        Bytes round;
        {
            std::lock_guard lock(mutex_);
            if (!polling_ || nowMs < nextRoundAt_ || pty_.unreadAtPort() > 0) return;
            nextRoundAt_ = nowMs + roundMs_;
            for (const Slot& s : slots_) {
                const Bike* bike = findBike(s.id);
                if (!s.enabled || !bike || bike->quiet || isGap(s.id)) continue;
                const Bytes r = record(s.id, bike->report);
                round.insert(round.end(), r.begin(), r.end());
            }
        }
        if (round.empty()) return;
        pty_.send(round);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (pty_.unreadAtPort() < round.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Rounds on real time, for code that runs on the system clock.
    void runOnRealTime() {
        realTime_ = true;
        realThread_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (realTime_) {
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                pump(uint32_t(ms.count()));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    static bool isGap(const Id& id) { return id.b[0] == 0xFF && id.b[1] == 0xFF && id.b[2] == 0xFF; }

private:
    struct Bike {
        Id id;
        Report report;
        bool quiet = false;
    };

    Bike& bikeFor(Id id) {
        for (Bike& b : bikes_)
            if (b.id == id) return b;
        bikes_.push_back({id, {}, false});
        return bikes_.back();
    }
    const Bike* findBike(Id id) const {
        for (const Bike& b : bikes_)
            if (b.id == id) return &b;
        return nullptr;
    }
    Slot* slotOf(const Id& id) {
        for (Slot& s : slots_)
            if (s.id == id) return &s;
        return nullptr;
    }

    size_t frameLength(uint8_t command) const {
        switch (command) {
            case 0x01:
            case 0x02:
            case 0x11:
            case 0x12: return 4;
            case 0x10: return 7;
            case 0x13: return version_ >= 1 ? 11 : 10;
            case 0x16: return 13;
            case 0x17: return 5;
            case 0x20:
            case 0x21: return 10;
            default: return 0;
        }
    }

    void onBytes(const Bytes& chunk) {
        std::string replies;
        {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            while (!pending_.empty()) {
                if (pending_[0] != 0x02) {
                    pending_.erase(pending_.begin());
                    continue;
                }
                if (pending_.size() < 2) break;
                const size_t length = frameLength(pending_[1]);
                if (length == 0) {
                    pending_.erase(pending_.begin());
                    continue;
                }
                if (pending_.size() < length) break;
                const Bytes frame(pending_.begin(), pending_.begin() + long(length));
                if (frame[length - 2] != 0x03 || frame[length - 1] != 0x0A) {
                    pending_.erase(pending_.begin());
                    continue;
                }
                pending_.erase(pending_.begin(), pending_.begin() + long(length));
                commands_.push_back(frame);
                replies += answer(frame);
            }
        }
        if (!replies.empty()) pty_.send(replies);
    }

    static bool hasPrefix(const Bytes& f, size_t at) { return f[at] == 0x00 && f[at + 1] == 0x04 && f[at + 2] == 0xA3; }
    static Id idAt(const Bytes& f, size_t at) { return Id{{f[at], f[at + 1], f[at + 2]}}; }

    std::string answer(const Bytes& f) {
        static const std::string ack = "6\n", nack = "21\n";
        switch (f[1]) {
            case 0x01: polling_ = true, nextRoundAt_ = 0; return ack;
            case 0x02: polling_ = false; return "";
            case 0x10:
                us_ = f[2] == '1';
                network_ = f[3] - '0';
                pounds_ = f[4] == '1';
                return ack;
            case 0x11: return configuration();
            case 0x12: slots_.clear(); return ack;
            case 0x13: return registerBike(f);
            case 0x16: {
                if (!hasPrefix(f, 2)) return nack;
                const auto hex = [](uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
                const int magnitude = hex(f[9]) * 16 + hex(f[10]);
                grades_.push_back(
                    {idAt(f, 5), f[8] == '1' ? -magnitude : magnitude, clock_ ? clock_->milliseconds() : 0});
                return ack;
            }
            case 0x17: {
                const size_t slot = size_t(f[2]) - 1;
                if (version_ < 1 || f[2] == 0 || slot >= slots_.size()) return nack;
                slots_[slot] = Slot{Id{{0xFF, 0xFF, 0xFF}}, false};
                while (!slots_.empty() && isGap(slots_.back().id)) slots_.pop_back();
                return ack;
            }
            case 0x20:
            case 0x21: {
                Slot* s = hasPrefix(f, 2) ? slotOf(idAt(f, 5)) : nullptr;
                if (!s) return nack;
                s->enabled = f[1] == 0x20;
                return ack;
            }
            default: return nack;
        }
    }

    std::string registerBike(const Bytes& f) {
        const size_t at = version_ >= 1 ? 3 : 2;
        if (refuse_ || !hasPrefix(f, at)) return "21\n";
        const Id id = idAt(f, at + 3);
        if (slotOf(id)) return "21\n";
        if (version_ < 1) {
            slots_.push_back({id, false});
            return "6\n";
        }
        const size_t slot = size_t(f[2]) - 1;
        if (f[2] == 0 || slot >= 16) return "21\n";
        while (slots_.size() <= slot) slots_.push_back({Id{{0xFF, 0xFF, 0xFF}}, false});
        if (!isGap(slots_[slot].id)) return "21\n";
        slots_[slot] = {id, false};
        return "6\n";
    }

    std::string configuration() const {
        int bikes = 0;
        for (const Slot& s : slots_) bikes += isGap(s.id) ? 0 : 1;
        char line[96];
        std::string text;
        std::snprintf(line, sizeof line, "Version %d Bike Network: %d\n", version_, network_ + 1);
        text += line;
        text += us_ ? "Location: US\n" : "Location: EU\n";
        text += pounds_ ? "Weight: lbs\n" : "Weight: kg\n";
        std::snprintf(line, sizeof line, "Bikes: %d\n", bikes);
        text += line;
        for (size_t i = 0; i < slots_.size(); ++i) {
            const Id& id = slots_[i].id;
            std::snprintf(line, sizeof line, "Slot %02zu: [0x%02X,0x%02X,0x%02X] Enabled %d\n", i + 1, id.b[0], id.b[1],
                          id.b[2], slots_[i].enabled ? 1 : 0);
            text += line;
        }
        return text;
    }

    Bytes record(const Id& id, const Report& r) const {
        char fields[32];
        std::snprintf(fields, sizeof fields, "%c%03d%03d%03d%03d0000000\n", r.kmh ? '0' : '1', r.speedTenths % 1000,
                      r.cadence % 1000, r.power % 1000, r.heartRate % 1000);
        Bytes out;
        if (version_ >= 1) {
            out = {'R', '0', '1', id.b[0], id.b[1], id.b[2]};
        } else {
            char head[16];
            std::snprintf(head, sizeof head, "R00001%02X%02X%02X", id.b[0], id.b[1], id.b[2]);
            out.assign(head, head + 12);
        }
        out.insert(out.end(), fields, fields + std::strlen(fields));
        return out;
    }

    const Clock* clock_;
    const int version_;
    mutable std::mutex mutex_;
    PtyMachine pty_;
    Bytes pending_;
    std::vector<Bytes> commands_;
    std::vector<Slot> slots_;
    std::vector<Bike> bikes_;
    std::vector<Grade> grades_;
    bool polling_ = false;
    bool refuse_ = false;
    bool us_ = false;
    bool pounds_ = false;
    int network_ = 0;
    uint32_t roundMs_ = 100;
    uint32_t nextRoundAt_ = 0;
    std::atomic<bool> realTime_{false};
    std::thread realThread_;
};

}  // namespace mv2::testing
