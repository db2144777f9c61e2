// HID report descriptors, as a device hands them over when it is opened.
#include "fuzz/fuzz_target.h"
#include "platform/hid/report_descriptor.h"
#include "platform/hid/simulated_hid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mv2::hid::parseReportDescriptor({data, size});
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    using mv2::hid::vendorReportDescriptor;
    return {vendorReportDescriptor(8, 0), vendorReportDescriptor(64, 64), vendorReportDescriptor(4, 2, 16)};
}
