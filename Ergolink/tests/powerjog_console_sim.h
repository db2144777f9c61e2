#pragma once

// A Powerjog J Series console on a pseudo-terminal, as its protocol reads from
// the treadmill's side: commands are '#' texts ending in a carriage return;
// each gets an acknowledgement or an answer ("#?SI <mph>", "#?H <bpm>",
// "#?EMG <grade>", "#NAK <code>"). A console still held by another program
// answers its first polls with NAK 15 until it is released with "#!X". The
// rider's actions at the console ("Powerjog Interactive", the arrow keys,
// EXIT) are sent when the test says so, or, for the interactive program, once
// the console has been asked for its maximum grade.

#include "testing/pty_machine.h"

#include <mutex>
#include <string>
#include <vector>

namespace ergolink::fakes {

class PowerjogConsole {
public:
    explicit PowerjogConsole(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~PowerjogConsole() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }

    void holdByAnotherProgram() {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = true;
    }
    void setMaxGrade(const std::string& grade) {
        std::lock_guard<std::mutex> guard(lock_);
        maxGrade_ = grade;
    }
    void setValues(const std::string& mph, int heartRate) {
        std::lock_guard<std::mutex> guard(lock_);
        speed_ = mph;
        heartRate_ = heartRate;
    }
    // The rider chooses "Powerjog Interactive" as soon as the maximum grade was asked for.
    void chooseInteractiveAfterMaxGrade() {
        std::lock_guard<std::mutex> guard(lock_);
        interactiveAfterMaxGrade_ = true;
    }
    // Answers the maximum-grade query with a run of bytes without a carriage return.
    void babbleOnMaxGrade() {
        std::lock_guard<std::mutex> guard(lock_);
        babble_ = true;
    }
    // Keys the rider presses once the console shows its course arrows, one
    // with each later poll.
    void keysOnceArrowsShow(std::vector<std::string> keys) {
        std::lock_guard<std::mutex> guard(lock_);
        keys_ = std::move(keys);
    }
    // A key at the console: "KPI", "KLA", "KRA", "KUA", "KEXIT".
    void press(const std::string& key) { pty_.send("#" + key + "\r"); }

    // Every command received, without its carriage return, in order.
    std::vector<std::string> commands() const {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    int count(const std::string& command) const {
        int n = 0;
        for (const std::string& c : commands()) n += c == command;
        return n;
    }
    std::string lastGrade() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lastGrade_;
    }

private:
    void onBytes(const mv2::testing::Bytes& chunk) {
        std::vector<std::string> replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (uint8_t byte : chunk) {
                if (byte != '\r') {
                    line_ += static_cast<char>(byte);
                    continue;
                }
                commands_.push_back(line_);
                replies.push_back(answer(line_));
                line_.clear();
            }
        }
        for (const std::string& reply : replies) pty_.send(reply);
    }

    std::string answer(const std::string& command) {
        if (command == "#!X") {
            held_ = false;
            return "#ACK\r";
        }
        if (command == "#!I TI") {
            if (held_) return "#NAK 15\r";
            std::string reply = "#ACK\r";
            if (arrows_ && !keys_.empty()) {
                reply += "#" + keys_.front() + "\r";
                keys_.erase(keys_.begin());
            }
            return reply;
        }
        if (command == "#DARROWS 111") arrows_ = true;
        if (command == "#DARROWS 000") arrows_ = false;
        if (command == "#?EMG") {
            if (babble_) return std::string(60, 'x');
            std::string reply = "#?EMG " + maxGrade_ + "\r";
            if (interactiveAfterMaxGrade_) reply += "#KPI\r";
            return reply;
        }
        if (command == "#?SI") return "#?SI " + speed_ + "\r";
        if (command == "#?H") return "#?H " + std::to_string(heartRate_) + "\r";
        if (command.rfind("#TG ", 0) == 0) lastGrade_ = command.substr(4);
        return "#ACK\r";
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    std::string line_;
    std::vector<std::string> commands_;
    bool held_ = false;
    bool interactiveAfterMaxGrade_ = false;
    bool babble_ = false;
    bool arrows_ = false;
    std::vector<std::string> keys_;
    std::string maxGrade_ = "10.0";
    std::string speed_ = "0.0";
    int heartRate_ = 0;
    std::string lastGrade_;
};

}  // namespace ergolink::fakes
