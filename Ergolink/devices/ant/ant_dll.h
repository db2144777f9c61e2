#pragma once

// Our stand-in for the ANT stick's vendor library: the twelve calls and two callbacks
// the ANT module uses, speaking the ANT serial message protocol to a stick that shows
// up as a serial port. Messages from the stick are handed to the callbacks on a
// thread of the library's own.

#include <cstdint>
#include <string>

namespace ergolink::ant {

// Every area the library fills holds a channel number and eight bytes.
inline constexpr int kAreaSize = 9;

// Called with the channel and the message ID of what the stick sent; the response
// area holds the channel and the message's bytes.
using ResponseFunction = bool (*)(uint8_t channel, uint8_t messageId);
// Called with a channel event: a radio event code of the channel, or 0x0A when
// broadcast data have arrived in the channel's area (channel, eight data bytes).
using ChannelEventFunction = bool (*)(uint8_t channel, uint8_t event);

inline constexpr uint8_t kEventDataReceived = 0x0A;

// The serial device of USB stick n: the setting "StickDevice" under
// SOFTWARE\Trelvan\Ergolink\ANT when set, else /dev/ttyUSB<n>.
std::string StickDevicePath(int usbDevice);

// 1 when the stick's port opened at the given speed; anything else is a failure.
int ANT_Init(uint8_t usbDevice, uint32_t baud);
void ANT_Close();
void ANT_AssignResponseFunction(ResponseFunction function, uint8_t* responseArea);
void ANT_AssignChannelEventFunction(uint8_t channel, ChannelEventFunction function, uint8_t* receiveArea);
bool ANT_ResetSystem();
bool ANT_AssignChannel(uint8_t channel, uint8_t channelType, uint8_t network);
bool ANT_SetNetworkKey(uint8_t network, const uint8_t* key8);
bool ANT_SetChannelId(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType);
bool ANT_SetChannelPeriod(uint8_t channel, uint16_t period);
bool ANT_SetChannelRFFreq(uint8_t channel, uint8_t frequency);
bool ANT_OpenChannel(uint8_t channel);
bool ANT_RequestMessage(uint8_t channel, uint8_t messageId);

}  // namespace ergolink::ant
