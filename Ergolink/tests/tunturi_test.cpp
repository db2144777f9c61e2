/*
 * Tests the Tunturi load frame and whole sessions against a simulated ergometer that reports the
 * last load it was sent as its power. The course number in the rider's registry profile decides
 * what a grade value means: with course 17 it is sent as watts, with course 3 the load comes from
 * the model. A test therefore writes the profile first, then sets the device and starts.
 */
#include "Ergolink/devices/tunturi/tunturi.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/csafe_machine.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::hexBytes;

using mv2::testing::eventually;

// A Tunturi ergometer: acknowledges identify, start and load frames with
// their own command byte, and answers the poll with heart rate, power (the
// last load it was sent), cadence and a key.
class TunturiMachine {
public:
    explicit TunturiMachine(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    // The pseudo-terminal is stopped before the members go: its handler uses the buffer and the
    // loads, which are declared after pty_ and so are destroyed before it.
    ~TunturiMachine() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }
    void set(int heartRate, int cadence, int key = 0) {
        std::lock_guard<std::mutex> guard(lock_);
        heartRate_ = heartRate;
        cadence_ = cadence;
        key_ = key;
    }
    std::vector<int> loads() const {
        std::lock_guard<std::mutex> guard(lock_);
        return loads_;
    }

private:
    void onBytes(const Bytes& chunk) {
        std::vector<Bytes> replies;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A chunk may hold part of a frame or several frames. Bytes gather here until a frame
            // can be taken, and the loop answers as many as are complete.
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            while (const auto taken = fakes::takeWireFrame(pending_)) {
                const Bytes& frame = *taken;
                if (frame.size() < 3) continue;
                const uint8_t command = frame[1];
                if (command == 0x0A) {
                    replies.push_back(fakes::CsafeMachine::frame({0x0A, uint8_t(heartRate_), uint8_t(power_ >> 8),
                                                                  uint8_t(power_), uint8_t(cadence_), uint8_t(key_)}));
                } else {
                    if (command == 0x09 && frame.size() >= 9) {
                        // The load is two bytes, high byte first: in F1 09 03 00 00 01 2C 27 F2
                        // they are 01 and 2C, so 1 * 256 + 44 = 300 W.
                        power_ = frame[5] * 256 + frame[6];
                        loads_.push_back(power_);
                    }
                    // The checksum is the XOR of the bytes between the flags; with the command as
                    // the one byte there, it equals the command.
                    replies.push_back({0xF1, command, command, 0xF2});
                }
            }
        }
        // Replies are sent after the lock is released, so set() and loads() do not have to wait
        // for the pseudo-terminal.
        for (const Bytes& r : replies) pty_.send(r);
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    Bytes pending_;
    std::vector<int> loads_;
    int heartRate_ = 0, cadence_ = 0, key_ = 0, power_ = 0;
};

TEST(TunturiFrames, LoadFrame) {
    // 09 ^ 03 ^ 01 ^ 2C = 27, the byte before the end flag.
    EXPECT_EQ(tunturiLoadFrame(300), hexBytes("F1 09 03 00 00 01 2C 27 F2"));
    // A checksum in F0..F3 travels stuffed.
    const Bytes frame = tunturiLoadFrame(0xF8);
    // Here the XOR is F2, which would read as the end flag, so it travels as F3 02 and the frame
    // grows to ten bytes.
    EXPECT_EQ(frame, hexBytes("F1 09 03 00 00 00 F8 F3 02 F2"));
}

// The registry store is the program's one (in the program's temporary data root).
class Tunturi : public fakes::SerialMachineSession<TunturiMachine, ::testing::Test> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(0);
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
    }
    // ProfileName in the main key names the subkey that holds the rider's CourseID, so both have
    // to be written for the course to be found.
    void selectProfileCourse(int course) {
        namespace reg = mv2::registry;
        reg::Key key, profile;
        ASSERT_EQ(reg::Key::create(reg::Hive::LocalMachine, "SOFTWARE\\Quenlith Technologies, Inc.\\HLDX2", key),
                  reg::Success);
        key.setString("ProfileName", "anna");
        ASSERT_EQ(key.createSubkey("anna", profile), reg::Success);
        profile.setInt("CourseID", course);
    }
};

TEST_F(Tunturi, ConstantPowerProfileSendsTheGradeValueAsWatts) {
    selectProfileCourse(17);
    ComStuffSetDeviceID(GetEquipmentID(0, 37));  // T4, T6, E series (36)
    ASSERT_EQ(g_ComStuff.nDeviceType, 36);
    machine.set(120, 80);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_TRUE(tunturiConstantPower());
    EXPECT_EQ(HLDXGetGear(0), 1);
    HLDXSetGradeValue(300.0f, 0);
    const Bytes wire = hexBytes("F1 09 03 00 00 01 2C 27 F2");
    // Waiting for the load on the wire comes first; the 300 W read back below are the simulator's
    // echo of it.
    ASSERT_TRUE(eventually([&] { return sent(wire); }));
    EXPECT_TRUE(eventually([] { return HLDXGetWatts(0) == 300 && HLDXGetHR(0) == 120 && HLDXGetCadence(0) == 80; }));
    // Above the machine's limit: 400 W for this type.
    HLDXSetGradeValue(700.0f, 0);
    EXPECT_TRUE(eventually([&] { return !machine.loads().empty() && machine.loads().back() == 400; }));
}

TEST_F(Tunturi, GradeModeSendsTheModelsPowerAtLeast25Watts) {
    selectProfileCourse(3);
    ComStuffSetDeviceID(37);
    machine.set(100, 30, 5);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_FALSE(tunturiConstantPower());
    ASSERT_TRUE(eventually([&] { return !machine.loads().empty(); }));
    EXPECT_EQ(machine.loads().front(), 25);
    EXPECT_TRUE(eventually([] { return HLDXGetButton(0) == 0x20; }));
    EXPECT_TRUE(eventually([] { return HLDXGetCadence(0) == 30 && HLDXGetSpeed(0) > 0.0f; }));
    // The simulator reports the raised 25 W as its power by now, so a smaller value here shows
    // that the reply does not replace the model's power.
    EXPECT_LT(HLDXGetWatts(0), 25) << "the model's power is stored, the raised one only sent";
}

TEST_F(Tunturi, SilentMachineIsNotConnected) {
    machine.pty().setSilent(true);
    ComStuffSetDeviceID(36);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
}

}  // namespace
