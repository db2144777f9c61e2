#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <netinet/in.h>

namespace mv2::mainapp {

// Datagrams handed over from another thread (the race transport reads its socket
// on its network thread) for the user-interface thread, which runs the online
// client. Bounded: when the frame thread falls behind, the newest datagrams are
// dropped, as a full socket buffer would drop them.
class DatagramQueue {
public:
    static constexpr size_t MaxDatagrams = 256;
    static constexpr size_t MaxDatagramBytes = 2048;

    // Any thread. False when the datagram was dropped (too long, or the queue full).
    bool Push(const void* data, size_t length, const sockaddr_in& sender);
    // The user-interface thread: every queued datagram in arrival order. The handler
    // runs outside the lock, so it may take its time.
    void Drain(const std::function<void(const uint8_t* data, size_t length, const sockaddr_in& sender)>& handler);
    size_t Size() const;

private:
    struct Datagram {
        std::vector<uint8_t> bytes;
        sockaddr_in sender;
    };
    mutable std::mutex mutex_;
    std::deque<Datagram> queue_;
};

}  // namespace mv2::mainapp
