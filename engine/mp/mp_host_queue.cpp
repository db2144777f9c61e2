// The host's queue of reliable messages: the spacing some of them keep after the
// one before them is waited out by later passes, never by sleeping in one.
#include "engine/mp/mp_manager.h"

#include "platform/net/byte_order.h"

namespace mv2::mp {

void MV2MPManager::HostSend(const Message& m, const SendMode& mode, net::SystemAddress target, bool broadcast) {
    if (!hostPeer_) return;
    // Live states and voice are unreliable and travel on channels of their own:
    // they leave at once. A reliable message keeps its place behind waiting ones.
    if (mode.reliability == net::UNRELIABLE || mode.reliability == net::UNRELIABLE_SEQUENCED) {
        hostPeer_->Send(m.data(), m.size(), mode.priority, mode.reliability, mode.channel, target, broadcast);
        return;
    }
    HostEnqueue({0, false, m, mode, target, broadcast});
}

void MV2MPManager::HostSendAfter(uint64_t afterMs, const Message& m, const SendMode& mode, net::SystemAddress target,
                                 bool broadcast) {
    if (hostPeer_) HostEnqueue({afterMs, false, m, mode, target, broadcast});
}

void MV2MPManager::HostClose(net::SystemAddress target) {
    if (hostPeer_) HostEnqueue({0, true, {}, ControlMode(), target, false});
}

void MV2MPManager::HostEnqueue(QueuedHostSend entry) {
    if (hostQueue_.empty()) {
        if (entry.afterPreviousMs == 0) return HostSendNow(entry);
        hostQueueHeadDue_ = Now() + entry.afterPreviousMs;
    }
    hostQueue_.push_back(std::move(entry));
}

void MV2MPManager::HostSendNow(const QueuedHostSend& e) {
    if (e.closeConnection) {
        hostPeer_->CloseConnection(e.target, true, 0, net::LOW_PRIORITY);
        return;
    }
    // The header carries the time the message really leaves: a client measures its
    // clock offset from the start's.
    Message m = e.message;
    if (m.size() >= kHeaderSize) net::PutU64(m.data() + 1, Now());
    hostPeer_->Send(m.data(), m.size(), e.mode.priority, e.mode.reliability, e.mode.channel, e.target, e.broadcast);
}

void MV2MPManager::HostDrainQueue(bool ignoreSpacing) {
    while (hostPeer_ && !hostQueue_.empty() && (ignoreSpacing || Now() >= hostQueueHeadDue_)) {
        QueuedHostSend e = std::move(hostQueue_.front());
        hostQueue_.pop_front();
        HostSendNow(e);
        if (!hostQueue_.empty()) hostQueueHeadDue_ = Now() + hostQueue_.front().afterPreviousMs;
    }
    if (!hostPeer_) hostQueue_.clear();
}

}  // namespace mv2::mp
