/*
 * Collects bytes from the port into text lines and writes lines back. readTextLines reads a chunk
 * and hands it to feed, which gathers bytes in partial_ until an LF moves the text to complete_,
 * where it stays until the caller fetches it with take. Each read asks for no more than room, and
 * feed keeps partial_ below kCapacity, so a read never asks for 0 bytes or for more than the chunk
 * holds.
 */
#include "Ergolink/core/text_lines.h"

#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/machine_notices.h"
#include "Ergolink/core/port_helpers.h"
#include "platform/serial/port_handles.h"

#include <algorithm>
#include <utility>

namespace ergolink {

namespace {

bool endsLine(char c) { return c == '\r' || c == '\0'; }

}  // namespace

bool TextLines::feed(std::span<const uint8_t> bytes) {
    bool kept = true;
    for (uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        if (c == '\n' && skipping_) {
            skipping_ = false;
        } else if (c == '\n') {
            // One LF may release several lines: "A\rB\r\n" gives "A" and "B", since the CR between
            // them cuts the text and the last CR adds nothing.
            std::string line;
            for (char part : partial_) {
                if (!endsLine(part)) {
                    line += part;
                } else if (!line.empty()) {
                    complete_.push_back(std::move(line));
                    line.clear();
                }
            }
            if (!line.empty()) complete_.push_back(std::move(line));
            partial_.clear();
        } else if (skipping_) {
            kept = false;
        } else if (partial_.size() + 1 >= kCapacity) {
            // The rest of this text, up to its LF, goes with it.
            partial_.clear();
            skipping_ = true;
            kept = false;
        } else {
            partial_ += c;
        }
    }
    return kept;
}

std::vector<std::string> TextLines::take() { return std::exchange(complete_, {}); }

void TextLines::clear() {
    partial_.clear();
    complete_.clear();
    skipping_ = false;
}

int readTextLines(TextLines& lines, uint32_t waitMs, bool& overrun) {
    uint8_t chunk[TextLines::kCapacity];
    auto readSome = [&] {
        const int n = ReadPort(chunk, static_cast<int>(lines.room()));
        if (n > 0 && !lines.feed({chunk, static_cast<size_t>(n)})) overrun = true;
        return n;
    };
    int total = readSome();
    if (total == 0) return 0;
    mv2::Clock& clock = libraryClock();
    const uint32_t until = clock.milliseconds() + waitMs;
    while (lines.holdsPartialLine() && g_ComStuff.bRunning) {
        const uint32_t now = clock.milliseconds();
        // The signed difference keeps the deadline right when the 32-bit clock wraps: until 5 and
        // now 4294967291 leave 10 ms.
        if (static_cast<int32_t>(until - now) <= 0) break;
        const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
        if (!port || !port->waitForInput(until - now)) break;
        total += readSome();
    }
    return total;
}

std::string describeLine(const std::string& line) {
    // Bytes from 0x80 up fail this test whether char is signed or not.
    const bool printable = std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable) return "\"" + line + "\"";
    return describeBytes(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()), 64);
}

void writeTextLine(const char* text) {
    std::string line = text;
    line += "\r\n";
    line += '\0';
    WritePort(line.data(), static_cast<int>(line.size()));
}

}  // namespace ergolink
