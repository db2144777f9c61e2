// Rowers that speak lines of text (the First Degree console, the Waterrower's USB
// monitor): lines collected across reads, then the records and register values in them.
#include "Ergolink/core/text_lines.h"
#include "Ergolink/devices/firstdegree/first_degree_rower.h"
#include "Ergolink/devices/waterrower/waterrower_usb.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink;
    TextLines lines;
    // Bytes arrive in reads of up to 64; the first byte sets the read size.
    const std::size_t piece = size ? 1 + data[0] % 64 : 1;
    for (std::size_t at = size ? 1 : 0; at < size; at += piece) {
        lines.feed(std::span(data + at, std::min(piece, size - at)));
        for (const std::string& line : lines.take()) {
            describeLine(line);
            decodeFirstDegreeRecord(line);
            FirstDegreeParse(line);
            WaterrowerParseValue(line);
        }
    }
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    // A First Degree record (split 2:05, 24 strokes, 180 W) and heart-rate line, then
    // the Waterrower's register answers and its stroke lines, CR LF ended.
    return {bytesOf("\x10"
                    "A000000000000020502418000\r\nH075\r\n"),
            bytesOf("\x07PING\r\nIDS14A0F\r\nIDD14A0123\r\nIDS1A00C\r\nSS\r\nSE\r\nAIS1\r\n")};
}
