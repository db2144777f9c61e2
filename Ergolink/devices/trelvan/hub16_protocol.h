#pragma once

// The Trelvan 16-to-1 hub's serial protocol: the command frames the library
// sends (STX, command, payload, ETX, LF), the text lines of the hub's
// configuration reply and the data records it sends while it polls its bikes.
// Pure functions, so that the module and its tests share one reading of the
// bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ergolink::hub16 {

using Frame = std::vector<uint8_t>;
using BikeId = uint8_t[3];

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr char kAck = '6';

enum Command : uint8_t {
    kStartPolling = 0x01,
    kStopPolling = 0x02,
    kSetConfig = 0x10,
    kGetConfig = 0x11,
    kResetConfig = 0x12,
    kRegisterBike = 0x13,
    kSetGrade = 0x16,
    kRemoveBike = 0x17,
    kEnableBike = 0x20,
    kDisableBike = 0x21,
};

// A command without payload, or with the given payload bytes.
Frame commandFrame(uint8_t command, std::initializer_list<uint8_t> payload = {});
// 0x10: location '1' (US) or '0', the network as one digit, weights '1' (pounds) or '0'.
Frame setConfigFrame(bool us, int network, bool pounds);
// 0x13; hubs of version 1 and later take the slot index + 1 first.
Frame registerFrame(int version, int slot, const BikeId id);
// 0x20 / 0x21 for one bike.
Frame bikeFrame(uint8_t command, const BikeId id);
// 0x16: the sign ('1' below 0) and the magnitude in tenths of a percent as two
// upper-case hexadecimal digits (held to 0..255, what two digits can carry).
Frame gradeFrame(const BikeId id, int tenths);
// 0x17 with the slot index + 1.
Frame removeFrame(int slot);

// The first line of the configuration reply: the hub's version and network.
struct VersionLine {
    std::optional<int> version;  // none when the line carries no version number
    int network = 0;
};
// "Token": the text after the last space or colon of a line, with its LF.
std::string lineToken(std::string_view line);
VersionLine parseVersionLine(std::string_view line);
// Lines 2 and 3: whether the lower-cased token contains the word.
bool tokenContains(std::string_view line, std::string_view word);
// Line 4: the token's decimal value, held to 0..16 (the hub has 16 slots).
int parseBikeCount(std::string_view line);

// A slot line, read backwards from its end: the enabled digit, then the ']'
// that closes the three ID pairs.
struct SlotLine {
    bool present = false;
    bool enabled = false;
    uint8_t id[3] = {};
    std::string idText;  // "12 34 56"
};
// Nullopt when the line has no enabled digit or no ID before its ']'.
std::optional<SlotLine> parseSlotLine(std::string_view line);

// The ID text of three ID bytes: "12 34 56".
std::string idText(const BikeId id);
bool isGap(const uint8_t id[3]);  // FF FF FF

// Record sizes the loop reads and the least an accepted record holds.
int recordReadSize(int version);     // 27, version 0: 33
int recordMinimumSize(int version);  // longer than 18, version 0: 24

// One bike's report while the hub polls.
struct BikeRecord {
    uint8_t id[3] = {};
    float speedMph = 0;
    int cadence = 0;
    int power = 0;
    int heartRate = 0;
    std::string speedDigits, cadenceDigits, powerDigits, heartRateDigits;
};
// The fields of an accepted record (LF last, long enough); nullopt when a value
// field holds anything but decimal digits. A version-0 ID is read as its
// hexadecimal pairs (a character that is no upper-case digit counts 0).
std::optional<BikeRecord> parseRecord(const uint8_t* bytes, int count, int version);

}  // namespace ergolink::hub16
