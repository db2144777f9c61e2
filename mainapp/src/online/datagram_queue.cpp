/*
 * Copies datagrams into a mutex-guarded queue on one side and empties it in one swap on the other.
 */
#include "mainapp/src/online/datagram_queue.h"

namespace mv2::mainapp {

bool DatagramQueue::Push(const void* data, size_t length, const sockaddr_in& sender) {
    if (!data || length == 0 || length > MaxDatagramBytes) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Datagram d{std::vector<uint8_t>(bytes, bytes + length), sender};
    std::lock_guard lock(mutex_);
    if (queue_.size() >= MaxDatagrams) return false;
    queue_.push_back(std::move(d));
    return true;
}

void DatagramQueue::Drain(
    const std::function<void(const uint8_t* data, size_t length, const sockaddr_in& sender)>& handler) {
    std::deque<Datagram> taken;
    {
        std::lock_guard lock(mutex_);
        // Leaves `queue_` empty, so a datagram pushed while the handlers run waits for the next
        // Drain, and a handler can call Push without deadlocking.
        taken.swap(queue_);
    }
    for (const Datagram& d : taken) handler(d.bytes.data(), d.bytes.size(), d.sender);
}

size_t DatagramQueue::Size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace mv2::mainapp
