#pragma once

// Lines of text from a machine that ends each line with CR LF, collected
// across reads. The unfinished line is held in a buffer that never holds more
// than kCapacity bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ergolink {

class TextLines {
public:
    static constexpr size_t kCapacity = 500;

    // Takes bytes that arrived. A line is complete at its LF; CR and NUL
    // also end a line within it, and empty lines are left out. Text that
    // fills the buffer without an LF is no line of the protocol: it is
    // dropped up to its LF, and feed returns false.
    bool feed(std::span<const uint8_t> bytes);
    // The complete lines, oldest first, without their line ends.
    std::vector<std::string> take();
    // An unfinished line is held.
    bool holdsPartialLine() const { return !partial_.empty() || skipping_; }
    // Bytes the unfinished line may still grow by.
    size_t room() const { return kCapacity - partial_.size(); }
    void clear();

private:
    std::string partial_;
    std::vector<std::string> complete_;
    bool skipping_ = false;  // dropping an overlong line up to its LF
};

// Reads what has arrived on hPort into `lines`. While a line is unfinished,
// waits for its rest up to `waitMs` in all (less when bRunning clears).
// Returns the bytes read; `overrun` is set when text without a line end had
// to be dropped.
int readTextLines(TextLines& lines, uint32_t waitMs, bool& overrun);

// A line for a log: quoted when it is all printable, else its bytes in hex.
std::string describeLine(const std::string& line);

// Writes a line of a text protocol: the text, CR LF and a NUL.
void writeTextLine(const char* text);

}  // namespace ergolink
