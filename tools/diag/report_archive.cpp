/*
 * Packs a list of entries into a tar file: each becomes a 512-byte header, its bytes and zero
 * padding up to the next block, and two zero blocks close the archive. An entry is read whole
 * before its header is written, because the header in front carries its size. Output goes to a
 * ".part" file beside the target and is renamed over it only once the stream has closed without
 * error, so a failed write leaves an earlier archive as it was.
 */
#include "tools/diag/report_archive.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace mv2::diag {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMaxName = 100;

using Header = std::array<char, kBlock>;

// Writes width - 1 zero-padded octal digits and a closing NUL: 0644 in a field of 8 becomes
// "0000644".
void octal(Header& h, size_t offset, size_t width, unsigned long long value) {
    std::snprintf(&h[offset], width, "%0*llo", static_cast<int>(width - 1), value);
}

Header header(const std::string& name, size_t size) {
    Header h{};
    // A name of exactly 100 characters fills the field without a closing NUL, which ustar allows.
    std::memcpy(&h[0], name.data(), std::min(name.size(), kMaxName));
    octal(h, 100, 8, 0644);                                                  // mode
    octal(h, 108, 8, 0);                                                     // owner
    octal(h, 116, 8, 0);                                                     // group
    octal(h, 124, 12, size);                                                 // size
    octal(h, 136, 12, static_cast<unsigned long long>(std::time(nullptr)));  // modification time
    h[156] = '0';                                                            // a regular file
    std::memcpy(&h[257], "ustar", 6);
    std::memcpy(&h[263], "00", 2);
    // The checksum counts its own field as blanks.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (char c : h) sum += static_cast<unsigned char>(c);
    // Six digits are enough, since 512 bytes of 255 sum to 0377000 octal; with the NUL they take
    // seven bytes, and the blank fills the eighth.
    std::snprintf(&h[148], 7, "%06o", sum);
    h[155] = ' ';
    return h;
}

std::optional<std::string> contentOf(const ArchiveEntry& entry) {
    if (entry.source.empty()) return entry.text;
    std::ifstream in(entry.source, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

bool WriteReportArchive(const fs::path& archive, const std::vector<ArchiveEntry>& entries,
                        std::vector<std::string>* missing, std::string* error) {
    const fs::path partial = archive.string() + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    static const char zeros[kBlock] = {};
    for (const ArchiveEntry& entry : entries) {
        const std::optional<std::string> content = contentOf(entry);
        // Tested before anything of the entry is written, so a skipped one leaves no stray header
        // behind.
        if (!content || entry.name.size() > kMaxName) {
            if (missing) missing->push_back(entry.name);
            continue;
        }
        const Header h = header(entry.name, content->size());
        out.write(h.data(), h.size());
        out.write(content->data(), static_cast<std::streamsize>(content->size()));
        // 1500 bytes put 476 into the last block, so 36 zeros follow; the outer remainder gives 0
        // instead of 512 when the content ends on a block boundary.
        out.write(zeros, static_cast<std::streamsize>((kBlock - content->size() % kBlock) % kBlock));
    }
    out.write(zeros, kBlock);
    out.write(zeros, kBlock);
    out.close();
    std::error_code ec;
    // The rename is tried only on a good stream; the comma then makes its error code the
    // condition.
    if (!out || (fs::rename(partial, archive, ec), ec)) {
        if (error) *error = archive.string() + ": " + (ec ? ec.message() : std::strerror(errno));
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

}  // namespace mv2::diag
