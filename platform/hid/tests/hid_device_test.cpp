#include "platform/hid/hid_device.h"
#include "platform/hid/hid_handles.h"
#include "platform/hid/simulated_hid.h"
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace mv2::hid {
namespace {

constexpr Attributes kBox{0x0461, 0x0020, 0x0100};

// Input reports of 8 data bytes and output reports of 4, with and without report IDs.
const Report kNumberedBox = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x02, 0x95,
                             0x08, 0x09, 0x01, 0x81, 0x02, 0x95, 0x04, 0x09, 0x01, 0x91, 0x02, 0xC0};

class HidDeviceTest : public ::testing::Test {
protected:
    std::unique_ptr<Device> openBox(const Report& descriptor = vendorReportDescriptor(8, 4, 3)) {
        box = sim.transport.add(kBox, descriptor);
        std::string error;
        std::unique_ptr<Device> device = openDevice(kBox.vendorId, kBox.productId, &error);
        EXPECT_TRUE(device) << error;
        return device;
    }

    testing::FakeClock clock{1000};
    ScopedSimulatedTransport sim{&clock};
    std::shared_ptr<SimulatedDevice> box;
};

TEST_F(HidDeviceTest, InputReportsBeginWithTheirReportIdAsOnWindows) {
    // Unnumbered: hidraw leaves the ID out, the layer puts the 0 back.
    std::unique_ptr<Device> plain = openBox();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->caps().inputReportByteLength, 9);
    box->queueInput({1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t report[9] = {};
    ASSERT_EQ(plain->readInput(report, sizeof report, 300), 9);
    EXPECT_EQ(Report(report, report + 9), (Report{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Numbered: the ID is the report's own first byte and passes as it is.
    box = sim.transport.add({0x1234, 0x0001, 0}, kNumberedBox);
    std::unique_ptr<Device> numbered = openDevice(0x1234, 0x0001);
    ASSERT_TRUE(numbered);
    EXPECT_TRUE(numbered->caps().numberedReports);
    box->queueInput({2, 10, 11, 12, 13, 14, 15, 16, 17});
    ASSERT_EQ(numbered->readInput(report, sizeof report, 300), 9);
    EXPECT_EQ(report[0], 2);
    EXPECT_EQ(report[8], 17);
}

TEST_F(HidDeviceTest, ReportsOfTheWrongSizeAreRefusedWhole) {
    std::unique_ptr<Device> device = openBox();
    ASSERT_TRUE(device);
    box->queueInput(Report(20, 0xAA));  // 21 bytes with its ID: too long for the buffer
    box->queueInput({1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t report[9] = {};
    EXPECT_EQ(device->readInput(report, sizeof report, 300), kRefused);
    EXPECT_EQ(report[1], 0) << "nothing of a refused report reaches the buffer";
    EXPECT_NE(device->lastError().find("21 bytes refused"), std::string::npos) << device->lastError();
    EXPECT_TRUE(device->takeRefusalNotice());
    EXPECT_FALSE(device->takeRefusalNotice()) << "one notice per refusal";
    EXPECT_EQ(device->readInput(report, sizeof report, 300), 9) << "the next report is read as usual";

    // Output reports: at most the device's length (4 data bytes and the ID), never none.
    const uint8_t tooLong[6] = {0, 1, 2, 3, 4, 5};
    const uint8_t fits[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(device->writeOutput(tooLong, sizeof tooLong), kRefused);
    EXPECT_EQ(device->writeOutput(fits, 0), kRefused);
    EXPECT_EQ(device->writeOutput(fits, sizeof fits), 5);
    ASSERT_EQ(box->outputs().size(), 1u);
    EXPECT_EQ(box->outputs()[0], Report(fits, fits + 5));

    // Feature reports: bounded by the feature length (3 data bytes and the ID).
    box->setFeature(0, {0, 7, 8, 9});
    uint8_t feature[4] = {0};
    EXPECT_EQ(device->getFeature(feature, sizeof feature), 4);
    EXPECT_EQ(feature[3], 9);
    uint8_t bigFeature[5] = {0};
    EXPECT_EQ(device->getFeature(bigFeature, sizeof bigFeature), kRefused);
    EXPECT_EQ(device->setFeature(feature, sizeof feature), 4);
    EXPECT_EQ(box->featuresSent().size(), 1u);
}

TEST_F(HidDeviceTest, ASilentDeviceTimesOutOnTheClock) {
    std::unique_ptr<Device> device = openBox();
    ASSERT_TRUE(device);
    uint8_t report[9];
    const uint32_t before = clock.milliseconds();
    EXPECT_EQ(device->readInput(report, sizeof report, 300), kTimedOut);
    EXPECT_EQ(clock.milliseconds() - before, 300u);

    // A flush drops what waits, and does not wait itself.
    box->queueInput({1, 2, 3, 4, 5, 6, 7, 8});
    box->queueInput({1, 2, 3, 4, 5, 6, 7, 8});
    device->flushInput();
    EXPECT_EQ(device->readInput(report, sizeof report, 0), kTimedOut);
    EXPECT_EQ(clock.milliseconds() - before, 300u);
}

TEST_F(HidDeviceTest, AnUnpluggedDeviceFailsEveryCallAndSaysSo) {
    std::unique_ptr<Device> device = openBox();
    ASSERT_TRUE(device);
    box->unplug();
    uint8_t report[9];
    EXPECT_EQ(device->readInput(report, sizeof report, 300), kFailed);
    EXPECT_TRUE(device->gone());
    EXPECT_NE(device->lastError().find("/sim/hidraw0 was disconnected"), std::string::npos) << device->lastError();
    const uint8_t out[5] = {};
    EXPECT_EQ(device->writeOutput(out, sizeof out), kFailed);
    EXPECT_TRUE(sim.transport.enumerate(0, 0).empty());
}

TEST_F(HidDeviceTest, OpeningByIdsSaysWhyNothingOpened) {
    std::string error;
    EXPECT_FALSE(openDevice(0x0461, 0x0020, &error));
    EXPECT_EQ(error, "no USB device 0461:0020 is plugged in");

    // Another device is passed over; one the rider may not open says so.
    sim.transport.add({0x0461, 0x0021, 0}, vendorReportDescriptor(8, 0));
    box = sim.transport.add(kBox, vendorReportDescriptor(8, 0));
    box->refuseOpen("Permission denied");
    EXPECT_FALSE(openDevice(0x0461, 0x0020, &error));
    EXPECT_EQ(error, "USB device 0461:0020 did not open: /sim/hidraw1: Permission denied");

    // A descriptor that cannot be understood leaves the device closed.
    sim.transport.add({0x9938, 0x4024, 0}, {0xA1, 0x01});
    EXPECT_FALSE(openDevice(0x9938, 0x4024, &error));
    EXPECT_NE(error.find("collection left open"), std::string::npos) << error;
}

TEST_F(HidDeviceTest, ADeviceClosesWithItsLastHandle) {
    std::shared_ptr<Device> device = openBox();
    ASSERT_TRUE(device);
    const Handle read = addHandle(device);
    const Handle write = addHandle(device);
    device.reset();
    EXPECT_NE(read, write);
    EXPECT_GE(read, 0x40000000) << "a handle is never a file descriptor";
    EXPECT_TRUE(isHidHandle(read));
    closeHandle(read);
    EXPECT_FALSE(isHidHandle(read));
    EXPECT_EQ(box->openCount(), 1) << "the write handle still holds the device";
    closeHandle(write);
    EXPECT_EQ(box->openCount(), 0);
    closeHandle(write);  // closing twice is harmless
}

TEST(SystemHidTransport, AMissingNodeDoesNotOpenAndSaysWhy) {
    // No HID device exists on a build machine; the system's transport still answers.
    std::string error;
    EXPECT_FALSE(systemTransport().open("/dev/hidraw-that-does-not-exist", &error));
    EXPECT_EQ(error, "No such file or directory");
    for (const DeviceInfo& info : systemTransport().enumerate(0x0461, 0x0020))
        EXPECT_EQ(info.attributes.productId, 0x0020);
}

}  // namespace
}  // namespace mv2::hid
