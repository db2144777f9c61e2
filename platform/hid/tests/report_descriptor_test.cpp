#include "platform/hid/report_descriptor.h"
#include "platform/hid/simulated_hid.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv2::hid {
namespace {

using Bytes = std::vector<uint8_t>;

// The boot keyboard of the HID specification's appendix: 8 input bytes, 1 output byte
// (the LEDs). Windows gives it input and output lengths of 9 and 2.
const Bytes kBootKeyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
                             0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
                             0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
                             0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
                             0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Two numbered input reports of 3 and 9 data bytes and a numbered feature report;
// the longest report of a kind sets its length.
const Bytes kNumbered = {0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08,  //
                         0x85, 0x01, 0x95, 0x03, 0x09, 0x01, 0x81, 0x02,        // ID 1: 3 bytes in
                         0x85, 0x02, 0x95, 0x09, 0x09, 0x01, 0x81, 0x02,        // ID 2: 9 bytes in
                         0x85, 0x03, 0x95, 0x04, 0x09, 0x01, 0xB1, 0x02,        // ID 3: 4 bytes feature
                         0xC0};

// Report size 16 pushed, 1 in between (5 bits, padded to a byte), 16 popped back.
const Bytes kPushPop = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x75, 0x10, 0x95, 0x01, 0xA4, 0x75, 0x01,
                        0x95, 0x05, 0x81, 0x02, 0xB4, 0x81, 0x02, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xC0};

TEST(ReportDescriptor, LengthsCountTheReportIdByteAsWindowsDoes) {
    struct Case {
        const char* name;
        Bytes descriptor;
        Caps expected;
    };
    const Case cases[] = {
        {"boot keyboard", kBootKeyboard, {0x01, 0x06, 9, 2, 0, false}},
        {"numbered reports", kNumbered, {0xFF00, 0x02, 10, 0, 5, true}},
        // 5 bits and 16 bits: 3 bytes of data. The long item in between is skipped.
        {"push, pop and a long item", kPushPop, {0x01, 0x05, 4, 0, 0, false}},
        {"vendor box of 8 bytes in, 64 out", vendorReportDescriptor(8, 64), {0xFF00, 0x01, 9, 65, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Caps> caps = parseReportDescriptor(c.descriptor, &error);
        ASSERT_TRUE(caps) << error;
        EXPECT_EQ(caps->usagePage, c.expected.usagePage);
        EXPECT_EQ(caps->usage, c.expected.usage);
        EXPECT_EQ(caps->inputReportByteLength, c.expected.inputReportByteLength);
        EXPECT_EQ(caps->outputReportByteLength, c.expected.outputReportByteLength);
        EXPECT_EQ(caps->featureReportByteLength, c.expected.featureReportByteLength);
        EXPECT_EQ(caps->numberedReports, c.expected.numberedReports);
    }
}

TEST(ReportDescriptor, DamagedDescriptorsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        Bytes descriptor;
        const char* reason;
    };
    const Case cases[] = {
        {"item cut off", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x26, 0xFF}, "item cut off at byte 6"},
        {"long item cut off", {0xFE, 0x09, 0x10, 0x01}, "long item cut off"},
        {"report ID 0", {0xA1, 0x01, 0x85, 0x00, 0xC0}, "report ID out of 1..255"},
        {"pop with nothing pushed", {0xB4}, "pop without push"},
        {"collection left open", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01}, "collection left open"},
        {"end without a collection", {0xC0}, "end of a collection never begun"},
        {"push stack overflow", Bytes(17, 0xA4), "push stack too deep"},
        // 8 bits times 0xFFFF: far past what a report may carry.
        {"report too long", {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0xC0}, "longer than 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseReportDescriptor(c.descriptor, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace mv2::hid
