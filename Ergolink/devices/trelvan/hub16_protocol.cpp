/*
 * Builds the hub's command frames and decodes its text lines and data records, holding no state
 * and touching no port. Each builder assembles a payload and passes it to frameOf, which adds the
 * envelope; commands that name a bike by its ID put the radio prefix first. The configuration
 * parsers mostly work on the token at the end of a line, while slot lines are scanned backwards.
 * The hub's version selects the layout of the register command and of the records, so it has to be
 * known before either is used.
 */
#include "Ergolink/devices/trelvan/hub16_protocol.h"

#include "Ergolink/devices/reference/reference_frames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ergolink::hub16 {

namespace {

// The radio prefix that goes before every bike ID on the wire.
constexpr uint8_t kIdPrefix[] = {0x00, 0x04, 0xA3};
// 255 is 0xFF, the largest magnitude two hexadecimal digits can hold.
constexpr int kMaxGradeTenths = 255;
constexpr int kSlots = 16;
// Nine digits reach 999999999 at most, which fits a 32-bit int; a tenth could overflow it.
constexpr int kMaxDigits = 9;  // no field of the protocol comes near a number this long

// The frame has no length field and no escaping, so payload bytes go out as they are. Removing
// slot 0 gives 02 17 01 03 0A.
Frame frameOf(uint8_t command, const std::vector<uint8_t>& payload) {
    Frame f{kStx, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(kEtx);
    f.push_back(kLf);
    return f;
}

std::vector<uint8_t> prefixedId(const BikeId id) {
    return {kIdPrefix[0], kIdPrefix[1], kIdPrefix[2], id[0], id[1], id[2]};
}

// Holds for 0..15 only; callers pass one half of a byte.
char hexDigit(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The first run of decimal digits in a text.
std::optional<int> firstNumber(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto from = std::find_if(text.begin(), text.end(), digit);
    if (from == text.end()) return std::nullopt;
    int value = 0;
    int digits = 0;
    for (auto it = from; it != text.end() && digit(*it) && digits < kMaxDigits; ++it, ++digits)
        value = value * 10 + (*it - '0');
    return value;
}

// Where the token begins: one past the last space or colon, npos without one.
size_t separatorAt(std::string_view line) { return line.find_last_of(" :"); }

// Exactly `n` decimal digits at `at`, as text and value.
std::optional<int> digitsAt(const uint8_t* bytes, int at, int n, std::string& text) {
    int value = 0;
    text.clear();
    for (int i = at; i < at + n; ++i) {
        const char c = static_cast<char>(bytes[i]);
        // A single foreign character refuses the whole field, a padding space or a sign included.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        text += c;
    }
    return value;
}

}  // namespace

Frame commandFrame(uint8_t command, std::initializer_list<uint8_t> payload) {
    return frameOf(command, std::vector<uint8_t>(payload));
}

Frame setConfigFrame(bool us, int network, bool pounds) {
    // The clamp keeps the network to one character: 12 is sent as '9'.
    const auto digit = static_cast<uint8_t>('0' + std::clamp(network, 0, 9));
    return commandFrame(kSetConfig, {uint8_t(us ? '1' : '0'), digit, uint8_t(pounds ? '1' : '0')});
}

Frame registerFrame(int version, int slot, const BikeId id) {
    std::vector<uint8_t> payload;
    // The wire counts slots from 1, so index 0 goes out as 1.
    if (version >= 1) payload.push_back(static_cast<uint8_t>(slot + 1));
    const std::vector<uint8_t> bike = prefixedId(id);
    payload.insert(payload.end(), bike.begin(), bike.end());
    return frameOf(kRegisterBike, payload);
}

Frame bikeFrame(uint8_t command, const BikeId id) { return frameOf(command, prefixedId(id)); }

Frame gradeFrame(const BikeId id, int tenths) {
    std::vector<uint8_t> payload = prefixedId(id);
    // The limit is applied to the size alone, with the sign sent apart: -75 tenths become '1',
    // then 75 = 0x4B as '4' and 'B'.
    const int magnitude = std::min(tenths < 0 ? -tenths : tenths, kMaxGradeTenths);
    payload.push_back(tenths < 0 ? '1' : '0');
    payload.push_back(static_cast<uint8_t>(hexDigit(magnitude >> 4)));
    payload.push_back(static_cast<uint8_t>(hexDigit(magnitude & 0x0F)));
    return frameOf(kSetGrade, payload);
}

Frame removeFrame(int slot) { return commandFrame(kRemoveBike, {static_cast<uint8_t>(slot + 1)}); }

std::string lineToken(std::string_view line) {
    const size_t at = separatorAt(line);
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
}

VersionLine parseVersionLine(std::string_view line) {
    const std::string text = lower(line);
    VersionLine parsed;
    // A line with "bike" anywhere in it numbers its networks from 0, any other line from 3: a
    // token of 2 gives 1 with the word and 4 without it. A token without a number counts as 0 and
    // gives -1 or 2.
    parsed.network = (text.find("bike") != std::string::npos ? 0 : 3) + firstNumber(lineToken(text)).value_or(0) - 1;
    const size_t at = separatorAt(text);
    // The version is the first number before the token's separator and the
    // character ahead of it (": " in "Network: 2").
    if (at != std::string::npos && at >= 1) parsed.version = firstNumber(std::string_view(text).substr(0, at - 1));
    return parsed;
}

// Only the line is lowered, so the word has to be given in lower case to match.
bool tokenContains(std::string_view line, std::string_view word) {
    return lower(lineToken(line)).find(word) != std::string::npos;
}

int parseBikeCount(std::string_view line) { return std::clamp(firstNumber(lineToken(line)).value_or(0), 0, kSlots); }

std::optional<SlotLine> parseSlotLine(std::string_view line) {
    SlotLine slot;
    // The decrement inside the condition visits the last character down to index 0 and skips an
    // empty line without wrapping the unsigned index.
    for (size_t i = line.size(); i-- > 0;) {
        const char c = line[i];
        // Until the enabled digit is found, present serves as the scan's own marker; a ']' that
        // lies behind that digit is therefore passed over.
        if (!slot.present) {
            if (c == '0' || c == '1') {
                slot.present = true;
                slot.enabled = c == '1';
            }
            continue;
        }
        if (c != ']') continue;
        // Keeps i - 12 from wrapping below zero.
        if (i < 12) return std::nullopt;
        // The pairs start five characters apart and the last one touches the bracket: with ']' at
        // index 20 they begin at 8, 13 and 18.
        const size_t pairs[3] = {i - 12, i - 7, i - 2};
        for (int k = 0; k < 3; ++k) {
            char pair[2] = {line[pairs[k]], line[pairs[k] + 1]};
            // HexPairToByte counts lower-case letters as 0, so the pair is raised first.
            for (char& p : pair) p = static_cast<char>(std::toupper(static_cast<unsigned char>(p)));
            slot.id[k] = HexPairToByte(pair);
        }
        slot.idText = idText(slot.id);
        // A gap keeps its FF FF FF ID for the caller to recognise, but holds no bike.
        if (isGap(slot.id)) slot.present = false;
        return slot;
    }
    return std::nullopt;
}

std::string idText(const BikeId id) {
    char text[10];
    std::snprintf(text, sizeof text, "%02X %02X %02X", id[0], id[1], id[2]);
    return text;
}

bool isGap(const uint8_t id[3]) { return id[0] == 0xFF && id[1] == 0xFF && id[2] == 0xFF; }

int recordReadSize(int version) { return version >= 1 ? 27 : 33; }

// The minimum reaches the end of the last digit field, 6 + 10 + 3 = 19 or 12 + 10 + 3 = 25, so
// parseRecord reads no digit beyond count.
int recordMinimumSize(int version) { return version >= 1 ? 19 : 25; }

std::optional<BikeRecord> parseRecord(const uint8_t* bytes, int count, int version) {
    const bool v0 = version < 1;
    // The size is tested first, so an empty record never indexes bytes[-1].
    if (count < recordMinimumSize(version) || bytes[count - 1] != kLf) return std::nullopt;
    BikeRecord r;
    if (v0) {
        // Version 0 spells the ID as six characters from byte 6; later versions send three raw
        // bytes at 3..5, which is why the unit moves from 12 to 6.
        for (int k = 0; k < 3; ++k) r.id[k] = HexPairToByte(reinterpret_cast<const char*>(bytes) + 6 + 2 * k);
    } else {
        std::copy(bytes + 3, bytes + 6, r.id);
    }
    const int unitAt = v0 ? 12 : 6;
    // The unit character is followed by four fields of three digits without separators. Speed
    // digits 250 with unit '0' mean 25.0 km/h and give 250 x 0.06213 = 15.5 mph.
    const std::optional<int> speed = digitsAt(bytes, unitAt + 1, 3, r.speedDigits);
    const std::optional<int> cadence = digitsAt(bytes, unitAt + 4, 3, r.cadenceDigits);
    const std::optional<int> power = digitsAt(bytes, unitAt + 7, 3, r.powerDigits);
    const std::optional<int> heartRate = digitsAt(bytes, unitAt + 10, 3, r.heartRateDigits);
    // One unreadable field drops the whole record, so no bike gets a mix of new and missing
    // values.
    if (!speed || !cadence || !power || !heartRate) return std::nullopt;
    // '0': tenths of km/h; any other unit: tenths of mph.
    r.speedMph = static_cast<float>(*speed) * (bytes[unitAt] == '0' ? 0.06213f : 0.1f);
    r.cadence = *cadence;
    r.power = *power;
    r.heartRate = *heartRate;
    return r;
}

}  // namespace ergolink::hub16
