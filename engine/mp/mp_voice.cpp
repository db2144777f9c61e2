// Voice in the race session: the LAN voice host and client, the own voice state
// in the player table, and who talks.
#include "engine/mp/mp_manager.h"

#include <cstring>

namespace mv2::mp {

namespace {
constexpr int kVoicePortAboveGame = 2;
constexpr const char* kVoiceSuffix = " (voice)";

// The voice layer's news, handed to the manager on its own thread.
class ManagerVoiceListener final : public LanVoiceListener {
public:
    explicit ManagerVoiceListener(MV2MPManager& manager) : manager_(manager) {}
    void OnVoiceMessage(int messageId, uint32_t player, int32_t result) override {
        manager_.LANVoiceMessageCallback(messageId, player, result);
    }
    void OnVoiceClientInfo(uint32_t player, const LanVoicePlayerData& data) override {
        manager_.LANVoiceServerCallback(player, data);
    }
    void OnVoiceJoinFailed() override { manager_.SetVoiceFailed(); }

private:
    MV2MPManager& manager_;
};
}  // namespace

// Automatic voice activation and record volume; the voice layer's defaults otherwise.
LanVoiceClientConfig MV2MPManager::VoiceClientConfig() const {
    LanVoiceClientConfig c;
    c.size = 32;
    c.flags = kVoiceAutoActivation | kVoiceAutoRecordVolume;
    c.recordVolume = 1;
    c.playbackVolume = 0;
    c.threshold = kVoiceAutoThreshold;
    return c;
}

void MV2MPManager::EnsureVoiceObject() {
    if (voice_) return;
    voiceListener_ = std::make_unique<ManagerVoiceListener>(*this);
    voice_ = std::make_unique<MV2LANVoice>(*voiceListener_, endpoints_.bindAddress);
}

void MV2MPManager::StartLanVoiceHost() {
    EnsureVoiceObject();
    const MPGlobalSettings& g = G();
    // The host's own rider has no player data here: it joins through its client role.
    int32_t result = voice_->Init(true, HasOwnClient(), MV2LANVoice::kForwardingSession, VoiceClientConfig(), nullptr,
                                  "127.0.0.1", g.GSHostPort + kVoicePortAboveGame);
    if (result != kLanVoiceOk) {
        Log("LAN voice host could not start on port %d\n", g.GSHostPort + kVoicePortAboveGame);
        engine_.WarningBeep();
        session_.voice = 0;
        return;
    }
    session_.voice = 1;
    std::string name = std::string(session_.name) + kVoiceSuffix;
    CopyText(session_.name, name.c_str());  // cut to the block's 200 characters
}

// When the host first accepts our record: the voice client joins the host's voice
// server, at the address the race connection runs to.
void MV2MPManager::StartLanVoiceClient() {
    // The main program's voice is its own: its clients never join a LAN voice server.
    if (program_) return;
    if (voiceJoined_ || voiceTried_ || G().GSVoice == 0 || !clientPeers_[0]) return;
    voiceTried_ = true;
    EnsureVoiceObject();
    SetVoiceConnected();
    LanVoicePlayerData data;
    data.slot = mySlot_;
    const std::string host = clientPeers_[0]->GetHostAddress().ToString(false);
    int32_t result = voice_->Init(false, true, MV2LANVoice::kForwardingSession, VoiceClientConfig(), &data,
                                  host.c_str(), G().GSHostPort + kVoicePortAboveGame);
    if (result == kLanVoiceOk || result == kLanVoicePending) {
        voiceJoined_ = true;
        // A join still running keeps "connecting" until the voice layer answers.
        if (result == kLanVoiceOk) SetVoiceMuteState();
        return;
    }
    Log("LAN voice client could not join %s (%d)\n", host.c_str(), result);
    engine_.WarningBeep();
    SetVoiceFailed();
}

MV2PlayerRecord* MV2MPManager::OwnVoiceRecord() {
    if (!IsSlot(mySlot_) || !IsSlot(slotRemap_[mySlot_])) return nullptr;
    return &records_[slotRemap_[mySlot_]];
}

void MV2MPManager::SetVoiceFailed() {
    if (MV2PlayerRecord* r = OwnVoiceRecord()) r->statusWord = kVoiceStatusFailed;
    playerListChanged_ = true;
}

void MV2MPManager::SetVoiceConnected() {
    if (MV2PlayerRecord* r = OwnVoiceRecord()) r->statusWord = kVoiceStatusConnecting;
    playerListChanged_ = true;
}

void MV2MPManager::SetVoiceMuteState() {
    const bool muted = !voice_ || voice_->IsMicrophoneMuted();
    if (MV2PlayerRecord* r = OwnVoiceRecord()) r->statusWord = muted ? 0 : 1;
    playerListChanged_ = true;
}

int MV2MPManager::FindSlotByVoiceId(int id) const {
    if (id == 0) return -1;
    for (int slot = 0; slot < kMaxSlots; ++slot)
        if (voiceIds_[slot] == id && records_[slot].address != 0) return slot;
    return -1;
}

void MV2MPManager::LANVoiceMessageCallback(int messageId, uint32_t player, int32_t result) {
    switch (messageId) {
        case kPlayerVoiceStart:
        case kPlayerVoiceStop: {
            int slot = FindSlotByVoiceId(static_cast<int>(player));
            if (!IsSlot(slot)) return;
            records_[slot].talking = messageId == kPlayerVoiceStart ? 1 : 0;
            playerListChanged_ = true;
            break;
        }
        case kRecordStart:
        case kRecordStop:
            if (!IsSlot(mySlot_)) return;
            records_[mySlot_].talking = messageId == kRecordStart ? 1 : 0;
            playerListChanged_ = true;
            break;
        case kConnectResult:
            if (result != kLanVoiceOk) {
                SetVoiceFailed();
                return;
            }
            if (voice_) voice_->RefreshVoiceClientInfo();
            SetVoiceMuteState();
            break;
        default: break;
    }
}

void MV2MPManager::LANVoiceServerCallback(uint32_t player, const LanVoicePlayerData& data) {
    if (!IsSlot(data.slot)) return;
    HostSendPlayerStatus(data.slot, static_cast<int>(player), data.soundDevice);
}

}  // namespace mv2::mp
