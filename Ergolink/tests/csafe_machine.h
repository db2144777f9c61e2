#pragma once

// A CSAFE machine on a pseudo-terminal: it keeps a machine state (Ready,
// Idle, HaveID, InUse, Paused, Finished, ...), steps it on the state commands,
// acknowledges set commands and answers the upload poll with its values. It
// parses what arrives on its own, without the library's frame code.

#include "testing/pty_machine.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace ergolink::fakes {

using mv2::testing::Bytes;

// Takes the first whole frame, F1 to F2 with both kept, out of the bytes that have
// arrived, with anything before it; nullopt (nothing taken) while none is whole.
inline std::optional<Bytes> takeWireFrame(Bytes& pending) {
    const auto start = std::find(pending.begin(), pending.end(), uint8_t(0xF1));
    const auto stop = std::find(start, pending.end(), uint8_t(0xF2));
    if (start == pending.end() || stop == pending.end()) return std::nullopt;
    Bytes frame(start, stop + 1);
    pending.erase(pending.begin(), stop + 1);
    return frame;
}

class CsafeMachine {
public:
    explicit CsafeMachine(const mv2::Clock* clock = nullptr) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~CsafeMachine() { pty_.stop(); }

    mv2::testing::PtyMachine& pty() { return pty_; }
    const std::string& path() const { return pty_.devicePath(); }

    void setState(int state) {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = state;
    }
    int state() const {
        std::lock_guard<std::mutex> guard(lock_);
        return state_;
    }
    // The user types an ID at the console.
    void enterId() {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ == 2) state_ = 3;
    }
    // The user types an ID at the console once it has been asked its status
    // this many more times while Idle.
    void typeIdAfter(int statusRequests) {
        std::lock_guard<std::mutex> guard(lock_);
        typeIdAfter_ = statusRequests;
    }
    // Whether a GoInUse command put the console in use before any ID was typed.
    bool wentInUseWithoutId() const {
        std::lock_guard<std::mutex> guard(lock_);
        return inUseWithoutId_;
    }
    // A line that echoes every frame back before the console's answer.
    void echo(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        echo_ = on;
    }
    // Go InUse only once the user has entered an ID.
    void requireId(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        requireId_ = on;
    }
    // A console stuck in its state: state commands leave it where it is and
    // the upload poll gets a bare status.
    void holdState(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        hold_ = on;
    }
    // Values of the upload answers.
    void setValues(int speed, uint8_t speedUnit, int cadence, int heartRate, int power, int level) {
        std::lock_guard<std::mutex> guard(lock_);
        speed_ = speed;
        speedUnit_ = speedUnit;
        cadence_ = cadence;
        heartRate_ = heartRate;
        power_ = power;
        level_ = level;
    }
    // The LAT trainer's gear and its extras item (buttons, steering, position,
    // pedalling efficiency, power ratio; `extrasCount` of them are sent).
    void setGear(int gear) {
        std::lock_guard<std::mutex> guard(lock_);
        gear_ = gear;
    }
    void setExtras(const Bytes& extras) {
        std::lock_guard<std::mutex> guard(lock_);
        extras_ = extras;
    }
    // Answers every upload poll with exactly these bytes.
    void setRawUpload(const Bytes& bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        rawUpload_ = bytes;
    }

    // The un-stuffed contents of every frame that arrived.
    std::vector<Bytes> frames() const {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_;
    }
    int countFrames(const Bytes& contents) const {
        int n = 0;
        for (const Bytes& f : frames()) n += f == contents;
        return n;
    }
    int countCommand(uint8_t code) const {
        int n = 0;
        for (const Bytes& f : frames()) n += !f.empty() && f[0] == code;
        return n;
    }

    static Bytes frame(const Bytes& contents) {
        Bytes out{0xF1};
        uint8_t sum = 0;
        auto put = [&out](uint8_t b) {
            if (b >= 0xF0 && b <= 0xF3) {
                out.push_back(0xF3);
                out.push_back(uint8_t(b - 0xF0));
            } else {
                out.push_back(b);
            }
        };
        for (uint8_t b : contents) {
            sum ^= b;
            put(b);
        }
        put(sum);
        out.push_back(0xF2);
        return out;
    }

private:
    void onBytes(const Bytes& chunk) {
        std::vector<Bytes> replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            while (const auto frame = takeWireFrame(pending_)) {
                const Bytes raw(frame->begin() + 1, frame->end() - 1);
                Bytes plain;
                for (size_t i = 0; i < raw.size(); ++i) {
                    if (raw[i] == 0xF3 && i + 1 < raw.size()) {
                        plain.push_back(uint8_t(0xF0 + raw[++i]));
                    } else {
                        plain.push_back(raw[i]);
                    }
                }
                if (plain.empty()) continue;
                plain.pop_back();  // checksum
                frames_.push_back(plain);
                if (echo_) replies.push_back(*frame);
                replies.push_back(answer(plain));
            }
        }
        for (const Bytes& reply : replies) pty_.send(reply);
    }

    uint8_t status() {
        toggle_ ^= 0x80;
        return uint8_t(toggle_ | state_);
    }

    Bytes answer(const Bytes& contents) {
        const uint8_t code = contents.empty() ? 0x00 : contents[0];
        if ((code == 0x00 || code == 0x80) && state_ == 2 && typeIdAfter_ > 0 && --typeIdAfter_ == 0) state_ = 3;
        if (hold_) return frame({status()});
        switch (code) {
            case 0x81:
            case 0x87: state_ = 1; break;
            case 0x82:
                if (state_ == 1) state_ = 2;
                break;
            case 0x85:
                if (state_ == 2 && !requireId_) inUseWithoutId_ = true;
                if ((state_ == 2 && !requireId_) || state_ == 3 || state_ == 6) state_ = 5;
                break;
            case 0x86: state_ = 7; break;
            case 0x02: upload_.assign(contents.begin() + 2, contents.end()); break;
            case 0xAA: return rawUpload_ ? *rawUpload_ : frame(uploadReply());
            default: break;
        }
        return frame({status()});
    }

    Bytes uploadReply() {
        Bytes out{status()};
        for (uint8_t item : upload_) {
            switch (item) {
                case 0xA5: out.insert(out.end(), {0xA5, 3, uint8_t(speed_), uint8_t(speed_ >> 8), speedUnit_}); break;
                case 0xA7: out.insert(out.end(), {0xA7, 3, uint8_t(cadence_), uint8_t(cadence_ >> 8), 0x52}); break;
                case 0xB0: out.insert(out.end(), {0xB0, 1, uint8_t(heartRate_)}); break;
                case 0xB4: out.insert(out.end(), {0xB4, 3, uint8_t(power_), uint8_t(power_ >> 8), 0x58}); break;
                case 0xA4: out.insert(out.end(), {0xA4, 2, 1, uint8_t(level_)}); break;
                case 0xA9: out.insert(out.end(), {0xA9, 2, 0, uint8_t(gear_)}); break;
                case 0xBE:
                    out.push_back(0xBE);
                    out.push_back(uint8_t(extras_.size()));
                    out.insert(out.end(), extras_.begin(), extras_.end());
                    break;
                default: break;
            }
        }
        return out;
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    Bytes pending_;
    std::vector<Bytes> frames_;
    Bytes upload_;
    std::optional<Bytes> rawUpload_;
    int state_ = 1;
    bool requireId_ = false;
    int typeIdAfter_ = 0;
    bool inUseWithoutId_ = false;
    bool echo_ = false;
    bool hold_ = false;
    uint8_t toggle_ = 0;
    int speed_ = 0;
    uint8_t speedUnit_ = 0x11;
    int cadence_ = 0, heartRate_ = 0, power_ = 0, level_ = 1, gear_ = 1;
    Bytes extras_{0, 128, 0, 0, 0};
};

}  // namespace ergolink::fakes
