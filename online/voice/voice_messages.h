#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv2::online {

// The two messages that travel on a voice road (the menus' own voice connection
// or the game connection), little-endian:
// - a voice frame: [u16 frame stamp][u16 0][u32 n][n bytes of encoded voice];
// - a player list: [8 zero bytes][u32 m = text length + 10][the names joined by
//   "|", NUL-terminated][7 zero bytes], m + 10 bytes in all.
// A message is told apart by its length alone, as the other stations do.

// A player list never grows beyond this (the sender's buffer).
constexpr size_t kPlayerListMessageBytes = 2016;
constexpr size_t kVoiceFrameHeaderBytes = 8;

struct VoiceFrameView {
    uint16_t frameStamp = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

std::vector<uint8_t> BuildVoiceFrame(uint16_t frameStamp, const uint8_t* data, size_t length);
// The frame when the message's length is exactly its data length + 8.
std::optional<VoiceFrameView> ParseVoiceFrame(const uint8_t* message, size_t length);

// The names in their order. A list whose text would not fit the message is cut
// after the last whole name that fits, so a receiver never sees half a name.
std::vector<uint8_t> BuildPlayerListMessage(const std::vector<std::string>& names);
// The names of a player list: its length must be its count + 10 and its text must
// end exactly at its terminator. Nothing for any other message; an empty text is
// an empty list.
std::optional<std::vector<std::string>> ParsePlayerListMessage(const uint8_t* message, size_t length);

}  // namespace mv2::online
