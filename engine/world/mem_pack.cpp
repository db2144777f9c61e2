/*
 * Turns a pack file into named blocks of bytes and back, and works out from a lightmap's file name
 * which entry it belongs in. Reading and writing make a single pass through the given stream,
 * field by field, so the order of the calls is the file layout. The first field that fails ends
 * the call: a failed read hands back no entries, while a failed write does not take back what it
 * has already written.
 */
#include "engine/world/mem_pack.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace mv2::world {
namespace {

constexpr std::string_view kNoFileName = "?";
constexpr std::int64_t kNumberedDivisor = 10000;

// The decimal number the text begins with; nothing without a leading digit. Digits
// beyond what any entry could use are still read, so a long number stays too large
// rather than wrapping into a small one.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    std::int64_t value = 0;
    // With value at most a sixteenth of the maximum, value * 10 + 9 still fits in 64 bits, and
    // once the cap is reached further digits leave it there.
    constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 16;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = std::min(kCap, value * 10 + (c - '0'));
    }
    return value;
}

bool startsWithLightmapPrefix(std::string_view name) {
    return name.size() >= 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'L' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'M' && name[2] == '_';
}

}  // namespace

std::optional<int> LightmapEntryIndex(std::string_view fileName) {
    std::int64_t index = 0;
    if (startsWithLightmapPrefix(fileName)) {
        const auto n = leadingNumber(fileName.substr(3));
        if (!n) return std::nullopt;
        index = *n + 1;
    } else {
        const auto n = leadingNumber(fileName);
        if (!n || *n < kNumberedDivisor) return std::nullopt;
        // The division drops the last four digits, so 00125678 selects entry 12.
        index = *n / kNumberedDivisor;
    }
    // Checked before narrowing to int. LM_9999 gives 10000, the last index accepted; LM_10000
    // gives 10001 and is refused.
    if (index < 1 || index > kMaxLightmapIndex) return std::nullopt;
    return static_cast<int>(index);
}

std::optional<std::vector<MemPackEntry>> ReadMemPack(scene::Stream& stream) {
    const auto count = stream.readU32();
    if (!count) return std::nullopt;
    // Each entry takes at least its two lengths.
    if (!stream.has(std::uint64_t{*count} * 8)) {
        stream.refuse(std::to_string(*count) + " entries that cannot fit in the pack");
        return std::nullopt;
    }
    std::vector<MemPackEntry> entries(*count);
    for (MemPackEntry& entry : entries) {
        const auto nameLength = stream.readU32();
        if (!nameLength) return std::nullopt;
        auto name = stream.readBytes(*nameLength);
        if (!name) return std::nullopt;
        entry.name.assign(name->begin(), name->end());
        // Only the name is emptied, which makes holdsFile() false. The size and bytes are still
        // read, or the next entry would start at the wrong place.
        if (entry.name == kNoFileName) entry.name.clear();
        const auto size = stream.readU32();
        if (!size) return std::nullopt;
        auto data = stream.readBytes(*size);
        if (!data) return std::nullopt;
        entry.data = std::make_shared<std::vector<std::uint8_t>>(std::move(*data));
    }
    return entries;
}

bool WriteMemPack(scene::Stream& stream, const std::vector<MemPackEntry>& entries) {
    if (entries.size() > std::numeric_limits<std::uint32_t>::max() ||
        !stream.writeU32(static_cast<std::uint32_t>(entries.size())))
        return false;
    for (const MemPackEntry& entry : entries) {
        // Only the name decides this: an entry that has bytes but no name is written as "?" with
        // its bytes.
        const std::string_view name = entry.holdsFile() ? std::string_view(entry.name) : kNoFileName;
        const std::size_t size = entry.size();
        if (size > std::numeric_limits<std::uint32_t>::max()) return false;
        // The size test comes first because entry.data may be null, and size() is then 0.
        if (!stream.writeU32(static_cast<std::uint32_t>(name.size())) || !stream.write(name.data(), name.size()) ||
            !stream.writeU32(static_cast<std::uint32_t>(size)) || (size && !stream.write(entry.data->data(), size)))
            return false;
    }
    return true;
}

std::string_view FileNameOfPath(std::string_view path) {
    // A path that ends in a separator gives an empty name. The result points into the caller's
    // text and lasts only as long as it does.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace mv2::world
