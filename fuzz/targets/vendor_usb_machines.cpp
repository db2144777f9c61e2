// What the machines behind vendor libraries hand over: the Sculmare console's replies,
// the Concept2 monitor's CSAFE answers (one byte a word) and the Tacx brake's record.
#include "Ergolink/devices/concept2/pm3_usb.h"
#include "Ergolink/devices/sculmare/sculmare.h"
#include "Ergolink/devices/tacx/tacx_fortius.h"
#include "Ergolink/devices/tacx/tacx_usb_api.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ergolink;
    if (const auto reply = sculmareReplyData(data, uint32_t(std::min<std::size_t>(size, 0xFFFFFFFF)))) {
        sculmareDisplayedNumber(*reply);
        sculmarePower(sculmareBoatSpeed(*reply));
    }
    // Every byte a word, and every fourth byte's high bits into its word, so that words
    // that are no byte come too.
    std::vector<uint32_t> words;
    for (std::size_t i = 0; i < size && words.size() < 100; ++i)
        words.push_back(i % 4 == 3 ? uint32_t(data[i]) << 8 | data[i] : data[i]);
    Pm3Reading reading;
    for (int position = 0; position < 8; ++position)
        pm3ReadAnswer(pm3CycleStep(position), words.data(), uint16_t(words.size()), reading);
    pm3Motion(reading.pace);
    uint8_t record[tacxusb::kRecordSize] = {};
    std::copy_n(data, std::min(size, sizeof record), record);
    fortiusData(record, size % 2 ? -1.0f : 1.0f);
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using namespace ergolink;
    const auto display = sculmareCommandBytes(3, sculmareDisplayData(99999));
    return {Bytes(display.begin(), display.end()), Bytes{0x00, 0x55, 0x70, 1, 234, 0, 0, 235},
            Bytes{0xA6, 3, 0x78, 0x00, 0x21}, Bytes{0x1A, 7, 0xA0, 5, 0, 1, 2, 3, 4}};
}
