#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv2::online {
struct GTI2Connection;
struct GTI2Socket;
struct GVIDevice;
struct ServerRec;
}  // namespace mv2::online

namespace mv2::mainapp {

// The online state of a session that the menus' online code, the multiplayer glue
// and the voice share beside the online-session manager. Errors of every online
// component wait here as one text for the manager's next update to show.
struct OnlineGameFields {
    bool voiceEnabled = false;   // a voice session was started (server or client)
    bool isVoiceServer = false;  // this program serves the session's voice
    std::string pendingErrorText;
    online::GTI2Connection* voiceConnection = nullptr;
    online::GTI2Socket* voiceSocket = nullptr;
    online::GVIDevice* playbackDevice = nullptr;
    online::GVIDevice* captureDevice = nullptr;
    uint32_t voiceServerAddress = 0;
    bool lobbyListChanged = false;
    online::ServerRec* serverBeingJoined = nullptr;  // its NAT negotiation runs
    std::vector<std::string> lobbyPlayerNames;
};

}  // namespace mv2::mainapp
