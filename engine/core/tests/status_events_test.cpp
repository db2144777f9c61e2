/*
 * Follows a status event from its code to its message, to the system log and into the global
 * record and the registry. A local datagram socket takes the place of the system log, so a test
 * can read back exactly what was sent. Reporting works between RegisterStatusEventSource and
 * DeregisterStatusEventSource and does nothing outside them. The source, the socket path and the
 * debug log are process-wide, so the fixture sets them up and puts them back around each test.
 */
#include "engine/core/status_events.h"
#include "engine/core/debug_log.h"
#include "engine/core/tests/settings_test_support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace mv2::core::testing {
namespace {

// A stand-in for the system log: a datagram socket in the test's folder.
class LogSocket {
public:
    // The socket must be bound before anything is reported, since a datagram sent to a path
    // without a receiver fails.
    explicit LogSocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Two seconds at most, so a message that never arrives fails the test instead of hanging
        // it.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~LogSocket() { ::close(fd_); }

    // Datagrams keep their boundaries, so one call returns one log entry. A timeout or an error
    // gives an empty string.
    std::string receive() {
        char buffer[2048];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

class StatusEventTest : public SettingsTest {
protected:
    // The socket member is initialised before this body runs, so its path is already bound when it
    // is handed over.
    StatusEventTest() {
        CloseDebugLog();
        game->ReadRegistryGlobalData(0);
        game->GlobalData->KardosaMode = true;
        SetStatusEventSocket(socket.path());
    }
    ~StatusEventTest() override {
        DeregisterStatusEventSource();
        SetStatusEventSocket("/dev/log");
        CloseDebugLog();
    }

    LogSocket socket{tempRoot.path().string() + "/log.sock"};
};

// Each message has its own places for the two texts. An event without places ignores them, null
// texts are accepted, and an unknown code gives an empty message.
TEST(StatusEventText, TheMessageOfEachEvent) {
    struct Case {
        uint32_t id;
        const char* text1;
        const char* text2;
        const char* message;
    } cases[] = {
        {0xC0000141, "buddy3.mpg", "", "Can't load Buddy video: buddy3.mpg."},
        {0xC0000142, "RW2-004", "course.rws", "Can't load Movantris 2 course. Course: RW2-004, Filename: course.rws."},
        {0xC0000143, "logo", ".png", "Can't load Kardosa graphic file: logo.png."},
        {0xC0000144, "", "", "Movantris 2 video resolution is NOT 1680 x 1050."},
        {0xC0000154, "Trainer", "COM port: 3", "Unable to connect to Trainer on COM port: 3."},
        {0xC0000161, nullptr, nullptr, "Multiplayer host ended the session."},
        {0xC0000199, "x", "y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusEventText(c.id, c.text1, c.text2), c.message) << std::hex << c.id;
    // Texts fill their places and are never read as formats; the message is capped.
    EXPECT_EQ(StatusEventText(0xC0000141, "%s%n", ""), "Can't load Buddy video: %s%n.");
    // The cap covers the whole message, fixed wording included, so 900 characters of text still
    // give 500.
    EXPECT_EQ(StatusEventText(0xC0000141, std::string(900, 'v').c_str(), "").size(), 500u);
}

TEST_F(StatusEventTest, AnEventGoesToTheSystemLogAndIntoTheGlobalRecord) {
    RegisterStatusEventSource();
    ReportStatusEventCode(kStatusEventError, kEventHostEndedSession);
    std::string entry = socket.receive();
    // The number is facility * 8 + severity: user is 1 and error is 3, giving 11. A warning has
    // severity 4 and gives 12. Searching backwards from position 0 tests for a prefix.
    EXPECT_EQ(entry.rfind("<11>", 0), 0u) << entry;  // user facility, error severity
    EXPECT_NE(entry.find(" MV2Kardosa[" + std::to_string(::getpid()) + "]: "), std::string::npos) << entry;
    EXPECT_NE(entry.find("event 0xC0000161: Multiplayer host ended the session."), std::string::npos) << entry;

    // The record keeps the low 16 bits of the code: 0xC0000161 becomes 0x0161, which the registry
    // shows as 353.
    EXPECT_EQ(game->GlobalData->KardosaErrorEventCode, 0x0161);
    EXPECT_EQ(game->GlobalData->KardosaEventMsg, "Multiplayer host ended the session.");
    // In the exhibit mode the global writer stores the four status values alone.
    EXPECT_EQ(valueNames(kBike),
              namesOf({"KardosaReachedTarget", "KardosaStatusCode", "KardosaErrorEventCode", "KardosaEventMsg"}));
    EXPECT_EQ(dword(kBike, "KardosaErrorEventCode"), 353);
    EXPECT_EQ(text(kBike, "KardosaEventMsg"), "Multiplayer host ended the session.");

    ReportStatusEvent(kStatusEventWarning, kEventBuddyVideoNotLoaded, "b.mpg", "");
    EXPECT_EQ(socket.receive().rfind("<12>", 0), 0u);
}

// An unregistered source must leave the record and the registry untouched, both before the first
// registration and after deregistering.
TEST_F(StatusEventTest, WithoutARegisteredSourceNothingHappens) {
    ReportStatusEventCode(kStatusEventError, kEventHostEndedSession);
    EXPECT_EQ(game->GlobalData->KardosaErrorEventCode, 0);
    EXPECT_TRUE(valueNames(kBike).empty());
    RegisterStatusEventSource();
    DeregisterStatusEventSource();
    ReportStatusEventCode(kStatusEventError, kEventHostEndedSession);
    EXPECT_EQ(game->GlobalData->KardosaErrorEventCode, 0);
}

// Delivery and record keeping are independent: the send fails because nothing is bound to this
// path, yet the code still reaches the global record.
TEST_F(StatusEventTest, AReportTheLogDoesNotTakeIsLoggedAndStillKept) {
    SetStatusEventSocket(tempRoot.path().string() + "/no-such.sock");
    RegisterStatusEventSource();
    ReportStatusEvent(kStatusEventError, kEventCourseNotLoaded, "BK2-001", "course.rws");
    EXPECT_EQ(game->GlobalData->KardosaErrorEventCode, 0x0142);
    std::ifstream in(game->GlobalData->DataPath + "debug.txt");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str().rfind("ReportStatusEvent() => the system log did not take the event: ", 0), 0u) << log.str();
}

}  // namespace
}  // namespace mv2::core::testing
