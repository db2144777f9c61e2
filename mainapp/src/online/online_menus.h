#pragma once

#include "online/core/sockets.h"

#include <cstddef>
#include <cstdint>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv2::online {
struct GTI2Connection;
struct GTI2Socket;
struct GVIDevice;
}  // namespace mv2::online

namespace mv2::mainapp {

// One item of an array update to the menus: an element and its attributes in order.
struct MenuItem {
    std::string element;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// What the online-session manager shows and sends through the menus. The menus'
// writer formats and escapes every value (server and player names come from the
// network); message boxes are menu boxes, never windows of their own.
class OnlineMenus {
public:
    virtual ~OnlineMenus() = default;

    static constexpr int IconError = 16;
    static constexpr int IconInformation = 64;

    virtual void ShowMessageBox(const std::string& text, const std::string& title, int icon) = 0;
    // True once the menus can take data updates (their writer exists).
    virtual bool MenusStarted() const = 0;
    virtual void SendArray(std::string_view id, const std::vector<MenuItem>& items) = 0;
    virtual void SendString(std::string_view id, std::string_view value) = 0;
    virtual void SendInt(std::string_view id, int value) = 0;
    // A request handed to the menus' dispatcher as if a page had sent it.
    virtual void DispatchRequest(const std::string& xml) = 0;
};

// The engine object's voice callbacks, in its own signatures (null: not registered).
struct EngineVoiceCallbacks {
    void (*voicePacket)(int slot, unsigned char* message, unsigned int length) = nullptr;
    void (*playerAdded)(unsigned int slot, char* name, char* extra) = nullptr;
    void (*playerDeleted)(unsigned int slot) = nullptr;
    void (*playerListText)(unsigned char* message, unsigned int length) = nullptr;
};

// What the online-session manager needs of the engine object and the race transport.
class OnlineEngineLink {
public:
    virtual ~OnlineEngineLink() = default;

    // The voice connection the engine's in-race voice uses (null when none).
    virtual online::GTI2Connection* GameSpyVOIPConnection() const = 0;
    // Voice rides on the game connection (a NAT-negotiated join, a dedicated server).
    virtual void SetIsConnectionFromNatNeg(bool fromNatNeg) = 0;
    // Starts the race transport as a client so that a NAT negotiation has the game
    // socket to work on, and returns that socket (invalid when it did not start).
    // The transport's foreign datagrams must then reach
    // OnlineSessionManager::QueueNatNegDatagram.
    virtual online::OnlineSocket StartClientGameSocket() = 0;
    // Drops the four voice callbacks the menus' voice registered with the engine.
    virtual void ClearVoiceCallbacks() = 0;

    // ---- the menus' voice and the race ----
    virtual bool GetIsConnectionFromNatNeg() const = 0;
    // Registers the callbacks that are set; the others stay as they are.
    virtual void RegisterVoiceCallbacks(const EngineVoiceCallbacks& callbacks) = 0;
    // The handles the race's voice uses (all null: none).
    virtual void PublishVoice(online::GTI2Socket* socket, online::GTI2Connection* connection,
                              online::GVIDevice* capture, online::GVIDevice* playback) = 0;
    // A voice frame message into the race: the host relays a player's (relay), a
    // station sends its own.
    virtual void SendVoice(int slot, bool relay, const uint8_t* message, size_t length) = 0;
    // The host's player-list message to every station of the race.
    virtual void SendPlayerList(const uint8_t* message, size_t length) = 0;
    // The talking byte of the user's own record in the program's player table.
    virtual bool OwnTalking() const = 0;
    virtual void SetOwnTalking(bool talking) = 0;
};

}  // namespace mv2::mainapp
