/*
 * Simulates a serial machine: a thread reads the master end of a pseudo-terminal, logs each chunk,
 * then answers it with scripted replies and a handler. Tests call the same object from their own
 * threads, so mutex_ guards the log, the rules, the unmatched bytes and the handler, while atomics
 * carry the switches. The descriptors have no lock; they are closed only after stop() has joined
 * the thread.
 */
#include "testing/pty_machine.h"

#include "testing/thread_presence.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <algorithm>

namespace mv2::testing {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Bytes hexBytes(std::string_view hex) {
    Bytes out;
    // The first digit of a pair waits here, and -1 means none is waiting: "3a" stores 3, then
    // pushes 3 * 16 + 10 = 58.
    int high = -1;
    for (char c : hex) {
        int v = hexValue(c);
        if (v < 0) {
            if (c != ' ') throw std::invalid_argument("not a hex digit in test bytes");
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in test bytes");
    return out;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

PtyMachine::PtyMachine(const Clock* clock) : clock_(clock) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal for the machine simulator");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("pseudo-terminal without a name");
    path_ = name;
    heldPort_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (heldPort_ < 0) throw std::runtime_error("cannot hold the simulator's port open");
    termios tio{};
    tcgetattr(heldPort_, &tio);
    cfmakeraw(&tio);
    tcsetattr(heldPort_, TCSANOW, &tio);
    // A full line then makes write() return EAGAIN instead of blocking, which lets send() keep its
    // deadline.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Started last, because run() uses master_ at once.
    thread_ = std::thread([this] { run(); });
}

// The thread must end before its descriptors close. After hangUp() both are -1 and the thread is
// already joined, so nothing is closed twice.
PtyMachine::~PtyMachine() {
    stop();
    if (heldPort_ >= 0) ::close(heldPort_);
    if (master_ >= 0) ::close(master_);
}

// run() checks the flag once per pass, so a pass in progress, with its handler, finishes first. A
// second call does nothing. The handler must not call this, since the thread would be joining
// itself.
void PtyMachine::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void PtyMachine::hangUp() {
    stop();
    if (heldPort_ >= 0) ::close(heldPort_);
    if (master_ >= 0) ::close(master_);
    // -1 marks the ends as closed for send(), idle() and unreadAtPort().
    heldPort_ = master_ = -1;
}

// Carries on after partial writes. The two seconds cover the whole call but are checked only when
// a write makes no progress; on timeout or a real error the rest is dropped without a report.
void PtyMachine::send(const Bytes& data) {
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent < data.size() && master_ >= 0) {
        ssize_t n = ::write(master_, data.data() + sent, data.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        if (std::chrono::steady_clock::now() > deadline) return;
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

void PtyMachine::replyTo(const Bytes& request, const Bytes& reply, bool once) {
    std::lock_guard lock(mutex_);
    rules_.push_back({request, reply, once});
}

// Unmatched bytes go too, so half a request from before cannot complete a rule added later.
void PtyMachine::clearReplies() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    pending_.clear();
}

Bytes PtyMachine::received() const {
    std::lock_guard lock(mutex_);
    Bytes all;
    for (const auto& a : arrivals_) all.insert(all.end(), a.data.begin(), a.data.end());
    return all;
}

std::vector<PtyMachine::Arrival> PtyMachine::arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

void PtyMachine::clearReceived() {
    std::lock_guard lock(mutex_);
    arrivals_.clear();
}

// `done` runs without mutex_ held, so it may call received() or arrivals(), which lock it. The
// wait is cut into 5 ms slices because a condition can change without a notification, or just
// before the wait begins.
bool PtyMachine::waitUntil(const std::function<bool()>& done, int timeoutMs) const {
    const TestWait waiting;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        std::unique_lock lock(mutex_);
        if (arrived_.wait_until(lock,
                                std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return done();
        }
    }
    return true;
}

// Counts all bytes logged since the last clearReceived(), not just those that arrive during the
// wait.
bool PtyMachine::waitForReceived(size_t count, int timeoutMs) const {
    return waitUntil([&] { return received().size() >= count; }, timeoutMs);
}

bool PtyMachine::idle() const {
    // Input is not looked at when the machine is closed or not reading, as it would never drain;
    // only work in progress counts then.
    if (busy_ || master_ < 0 || !reading_) return !busy_;
    // Bytes just written to the port side can still be on their way through the
    // kernel's buffers, where FIONREAD does not count them; a poll waits for them to
    // land first, so what the code under test wrote before asking is never missed.
    pollfd p{master_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    const bool waiting = ready > 0 && (p.revents & POLLIN);
    // busy_ is read again because the thread may have taken the bytes just before the poll. run()
    // sets it before reading, so such bytes still show as work.
    return !waiting && !busy_;
}

size_t PtyMachine::unreadAtPort() const {
    int n = 0;
    if (heldPort_ < 0 || ioctl(heldPort_, FIONREAD, &n) != 0 || n < 0) return 0;
    return size_t(n);
}

void PtyMachine::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Replies and the handler are copied out under the lock and used after it is released: send() can
// wait, and a handler may call methods that lock mutex_.
void PtyMachine::answer(const Bytes& chunk) {
    std::vector<Bytes> replies;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), chunk.begin(), chunk.end());
        // Each match changes the remaining bytes, so the search restarts at the first rule. With
        // "xxID?" and a rule for "ID?", the hit is at offset 2 and all five bytes are erased.
        for (bool matched = true; matched;) {
            matched = false;
            for (size_t i = 0; i < rules_.size(); ++i) {
                auto hit =
                    std::search(pending_.begin(), pending_.end(), rules_[i].request.begin(), rules_[i].request.end());
                if (hit == pending_.end()) continue;
                pending_.erase(pending_.begin(), hit + long(rules_[i].request.size()));
                replies.push_back(rules_[i].reply);
                if (rules_[i].once) rules_.erase(rules_.begin() + long(i));
                matched = true;
                break;
            }
        }
        handler = handler_;
    }
    // Checked after matching, so requests that arrive during silence are used up, `once` rules
    // included, and are not answered later.
    if (silent_) return;
    for (const auto& r : replies) send(r);
    if (handler) handler(chunk);
}

void PtyMachine::run() {
    uint8_t buffer[512];
    while (running_) {
        if (!reading_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        pollfd p{master_, POLLIN, 0};
        // The short timeout lets the loop notice a change of running_ or reading_ when nothing
        // arrives.
        if (poll(&p, 1, 5) <= 0) continue;
        busy_ = true;
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            Bytes chunk(buffer, buffer + n);
            {
                std::lock_guard lock(mutex_);
                arrivals_.push_back({clock_ ? clock_->milliseconds() : 0u, chunk});
            }
            answer(chunk);
            // Notified after the answer, so a waiter woken here finds the handler's work done.
            arrived_.notify_all();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // The port side is closed by everyone but us: nothing can arrive for a while.
            busy_ = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        busy_ = false;
    }
}

}  // namespace mv2::testing
