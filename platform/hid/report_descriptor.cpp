/*
 * Works out the report lengths and the top-level usage of a HID device from its report descriptor.
 * One pass decodes each item: global items change the state in g, and each input, output or
 * feature item adds its size times count to a total kept per kind and report ID. After the last
 * item byteLength turns the largest total of each kind into a length. A malformed descriptor ends
 * the pass through refuse(), so the caller gets no half-filled Caps.
 */
#include "platform/hid/report_descriptor.h"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace mv2::hid {

namespace {

// Item tags (the byte without its two size bits).
constexpr uint8_t kInput = 0x80, kOutput = 0x90, kFeature = 0xB0, kCollection = 0xA0, kEndCollection = 0xC0;
constexpr uint8_t kUsagePage = 0x04, kReportSize = 0x74, kReportId = 0x84, kReportCount = 0x94, kPush = 0xA4,
                  kPop = 0xB4;
constexpr uint8_t kUsage = 0x08;
constexpr uint8_t kLongItem = 0xFE;
constexpr size_t kMaxPushDepth = 16;
// The report-ID byte is taken off the limit first: 4095 bytes of 8 bits make 32760 bits.
constexpr uint64_t kMaxReportBits = uint64_t(kMaxReportByteLength - 1) * 8;

// Global items stay in force until they are changed, so one report size can serve several fields.
// Push saves this whole struct and pop brings it back, the report ID included.
struct Globals {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

enum Kind { kInputKind, kOutputKind, kFeatureKind, kKinds };

std::nullopt_t refuse(std::string* error, const char* what, size_t offset) {
    if (error) {
        char text[96];
        std::snprintf(text, sizeof text, "report descriptor: %s at byte %zu", what, offset);
        *error = text;
    }
    return std::nullopt;
}

// A longest report of 11 bits takes 2 bytes and gives 3 with the ID byte. The limit of 32760 bits
// gives 4096, so the cast loses nothing. An empty map means there is no report of that kind and
// gives 0.
uint16_t byteLength(const std::map<uint32_t, uint64_t>& bitsById) {
    uint64_t most = 0;
    for (const auto& [id, bits] : bitsById) most = std::max(most, bits);
    if (bitsById.empty()) return 0;
    // Whole bytes of the longest report, and the report-ID byte before them.
    return uint16_t((most + 7) / 8 + 1);
}

}  // namespace

std::optional<Caps> parseReportDescriptor(std::span<const uint8_t> d, std::string* error) {
    Caps caps;
    Globals g;
    std::vector<Globals> stack;
    std::array<std::map<uint32_t, uint64_t>, kKinds> bits;
    int depth = 0;
    bool topUsageTaken = false;
    uint32_t pendingUsage = 0;
    bool pendingUsageHasPage = false;  // a 4-byte usage carries its page in its high half

    size_t i = 0;
    while (i < d.size()) {
        const size_t at = i;
        const uint8_t prefix = d[i];
        if (prefix == kLongItem) {
            // Long items carry their data size next; none of them matters here.
            if (i + 3 > d.size()) return refuse(error, "long item cut off", at);
            // The three bytes are the prefix, this size and a tag, so a size of 5 moves on by 8
            // bytes.
            const size_t size = d[i + 1];
            if (i + 3 + size > d.size()) return refuse(error, "long item cut off", at);
            i += 3 + size;
            continue;
        }
        static constexpr size_t kSizes[4] = {0, 1, 2, 4};
        // The low two bits are a code, not a count: 3 stands for four data bytes.
        const size_t size = kSizes[prefix & 0x03];
        if (i + 1 + size > d.size()) return refuse(error, "item cut off", at);
        uint32_t value = 0;
        // Data bytes come lowest first, so FF 00 reads as 255.
        for (size_t b = 0; b < size; ++b) value |= uint32_t(d[i + 1 + b]) << (8 * b);
        i += 1 + size;

        // With the size bits masked off, 0x95 and 0x96 are both a report count, with one and two
        // data bytes.
        switch (prefix & 0xFC) {
            case kUsagePage: g.usagePage = value; break;
            case kReportSize: g.reportSize = value; break;
            case kReportCount: g.reportCount = value; break;
            case kReportId:
                if (value == 0 || value > 255) return refuse(error, "report ID out of 1..255", at);
                g.reportId = value;
                caps.numberedReports = true;
                break;
            case kPush:
                if (stack.size() >= kMaxPushDepth) return refuse(error, "push stack too deep", at);
                stack.push_back(g);
                break;
            case kPop:
                if (stack.empty()) return refuse(error, "pop without push", at);
                g = stack.back();
                stack.pop_back();
                break;
            case kUsage:
                pendingUsage = value;
                pendingUsageHasPage = size == 4;
                break;
            case kCollection:
                // Only the first collection at depth 0 names the device. A four-byte usage of
                // 0x000C0001 gives page 0x0C and usage 1; a shorter one takes the page from the
                // global state.
                if (depth == 0 && !topUsageTaken) {
                    caps.usagePage = uint16_t(pendingUsageHasPage ? pendingUsage >> 16 : g.usagePage);
                    caps.usage = uint16_t(pendingUsage & 0xFFFF);
                    topUsageTaken = true;
                }
                ++depth;
                // A usage is a local item and lasts only until the next main item, so each main
                // item clears it.
                pendingUsage = 0;
                pendingUsageHasPage = false;
                break;
            case kEndCollection:
                if (depth == 0) return refuse(error, "end of a collection never begun", at);
                --depth;
                pendingUsage = 0;
                pendingUsageHasPage = false;
                break;
            case kInput:
            case kOutput:
            case kFeature: {
                const Kind kind = (prefix & 0xFC) == kInput    ? kInputKind
                                  : (prefix & 0xFC) == kOutput ? kOutputKind
                                                               : kFeatureKind;
                // Fields with the same kind and ID belong to one report and add up: 3 bits of
                // buttons, 5 of padding and two 8-bit axes make 24. Descriptors without IDs gather
                // under 0.
                uint64_t& total = bits[kind][g.reportId];
                // Both factors can fill 32 bits. The product fits 64, and the earlier total is at
                // most 32760, so the sum cannot wrap before the check.
                total += uint64_t(g.reportSize) * uint64_t(g.reportCount);
                if (total > kMaxReportBits) return refuse(error, "report longer than 4096 bytes", at);
                pendingUsage = 0;
                pendingUsageHasPage = false;
                break;
            }
            default:
                // Other main, global and local items (logical ranges, units, strings,
                // delimiters) do not change a report's size.
                break;
        }
    }
    if (depth != 0) return refuse(error, "collection left open", d.size());
    caps.inputReportByteLength = byteLength(bits[kInputKind]);
    caps.outputReportByteLength = byteLength(bits[kOutputKind]);
    caps.featureReportByteLength = byteLength(bits[kFeatureKind]);
    return caps;
}

}  // namespace mv2::hid
