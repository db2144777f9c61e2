/*
 * Tests the window that shows the server's riders. One test writes rider records straight into the
 * window's table and calls UpdatePlayerList with times of its choosing, one lets real stations
 * join, leave and fall silent, and one feeds resize input and the closing click. OpenStatus must
 * run before the helpers that touch the window, and settings a test wants shown are written before
 * it. The wall clock is the fixture's localTime, separate from the millisecond times.
 */
#include "mainapp/src/server/server_form.h"

#include "mainapp/src/server/tests/server_fixture.h"

namespace mv2::mainapp {
namespace {

using namespace mv2::mainapp::testing;
using namespace mv2::window;
using S = MV2KTServerForm;

class ServerFormTest : public ServerTest {
protected:
    void OpenStatus() {
        S::Setup s;
        s.window.engine = &engine;
        s.window.settings = settings;
        s.window.clock = &clock;
        s.window.quit = [this] { quit = true; };
        s.courseName = "Lake";
        // Reads the member at each call, so a test can change the time of day while the window is
        // open.
        s.localTime = [this] { return localTime; };
        status = std::make_unique<S>(s);
        ASSERT_TRUE(status->Create());
    }
    Dialog& W() { return *status->dialog(); }
    std::string Cell(int row, int column) { return W().cell(S::IDC_RIDERS, row, column); }
    // The distance is in feet: 5280 shows as 1.000 miles. The name must fit the record's array
    // with its terminator.
    void Occupy(int slot, const char* name) {
        auto& r = status->Players()[slot];
        std::strcpy(r.name, name);
        r.port = 4000;
        r.rideDistance = 5280;
    }
    // An emptied record is what the window takes for a rider who left in order.
    void Leave(int slot) { status->Players()[slot] = {}; }
    // Width and height are those of the client area, without the frame.
    static InputEvent Resized(int width, int height) {
        InputEvent e;
        e.kind = InputEvent::Kind::Resized;
        e.width = width;
        e.height = height;
        return e;
    }
    static std::tm At(int month, int day, int hour, int minute) {
        std::tm t{};
        // Years count from 1900 and months from 0, so 126 is 2026 and March is 2.
        t.tm_year = 126;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        std::mktime(&t);  // the day of the week
        return t;
    }

    std::tm localTime = At(3, 7, 13, 5);
    std::unique_ptr<S> status;

    void TearDown() override {
        // The window goes before the base class ends the session it shows.
        status.reset();
        ServerTest::TearDown();
    }
};

TEST_F(ServerFormTest, RowsShowTheRidersTimeTheirLeavingAndTheJoins) {
    settings->GSHostPort = 27530;
    settings->GSVoice = 1;
    OpenStatus();
    EXPECT_EQ(W().caption(), "Lake (VOIP enabled)");
    EXPECT_EQ(W().itemText(S::IDC_PORT), "27530");
    EXPECT_EQ(W().itemText(S::IDC_STARTED_ON), "Started On: Saturday, March 07, 2026");
    EXPECT_EQ(W().itemCount(S::IDC_RIDERS), 32);
    EXPECT_TRUE(W().isItemVisible(S::IDC_PUMP_LOAD));
    EXPECT_FALSE(W().isItemVisible(S::IDC_START_PICKER));

    Occupy(0, "Ann");
    status->UpdatePlayerList(1000);
    // The first update starts Ann's time at 1000. 3723000 ms later is 3600 + 120 + 3 seconds,
    // shown as 1:02:03.
    status->UpdatePlayerList(1000 + 3723000);
    EXPECT_EQ(Cell(0, 1), "Ann");
    EXPECT_EQ(Cell(0, 3), "1.000   miles");
    EXPECT_EQ(Cell(0, 6), "1:02:03");
    Leave(0);
    status->UpdatePlayerList(3724500);
    EXPECT_EQ(Cell(0, 2), "stopped OK");
    EXPECT_EQ(Cell(0, 5), "stopped OK");
    EXPECT_EQ(Cell(0, 3), "on: 3-7");
    // The hour is shown on a twelve-hour scale: 13:05 gives 01:05, and 12:30 further down gives
    // 00:30.
    EXPECT_EQ(Cell(0, 4), "on: 01:05");

    // Two between updates count two joins; one leaving lowers nothing.
    Occupy(1, "Ben");
    Occupy(2, "Cy");
    status->UpdatePlayerList(3725000);
    // Ann's join still counts after she left: one and two make three.
    EXPECT_EQ(W().itemText(S::IDC_JOINS), "# of Joins: 3");
    localTime = At(3, 7, 12, 30);
    Leave(2);
    status->UpdatePlayerList(3726000);
    EXPECT_EQ(Cell(2, 4), "on: 00:30");
    EXPECT_EQ(W().itemText(S::IDC_JOINS), "# of Joins: 3");
}

TEST_F(ServerFormTest, ARiderWhoGoesSilentIsDroppedAndOneWhoLeavesStoppedOK) {
    // The start time is in minutes after midnight: 13 * 60 + 30 = 810 is 01:30 PM. Setting it
    // swaps the pump load for the start picker.
    settings->GSServerStartTime = 13 * 60 + 30;
    OpenStatus();
    EXPECT_FALSE(W().isItemVisible(S::IDC_PUMP_LOAD));
    EXPECT_TRUE(W().isItemVisible(S::IDC_START_PICKER));
    EXPECT_EQ(W().itemText(S::IDC_START_PICKER), "01:30 PM");
    Station& ann = Join("Ann", 0);
    Station& ben = Join("Ben", 1);
    ASSERT_TRUE(TickUntil([&] { return Cell(SlotOf(ann), 1) == "Ann" && Cell(SlotOf(ben), 1) == "Ben"; }, 100));
    EXPECT_EQ(W().itemText(S::IDC_JOINS), "# of Joins: 2");

    // Ben says goodbye; Ann's station stops sending and the host drops her.
    const int benSlot = SlotOf(ben), annSlot = SlotOf(ann);
    // Both slots were read beforehand, because SlotOf needs the manager that goes away here.
    ben.manager.reset();
    // Must come before the next tick, which would call through Ben's manager, now null. It also
    // silences Ann while her session stays open.
    riders = {};
    ASSERT_TRUE(TickUntil([&] { return Cell(benSlot, 2) == "stopped OK"; }, 100));
    // Ann's silence passes as one jump of the fake clock, without real waiting.
    clock.advanceMs(61000);
    ASSERT_TRUE(TickUntil([&] { return Cell(annSlot, 2) == "DROPPED!"; }, 100));
    EXPECT_EQ(Cell(annSlot, 5), "DROPPED!");
    EXPECT_EQ(Cell(benSlot, 2), "stopped OK");
    EXPECT_NE(W().itemText(S::IDC_RUNNING), "Elapsed Running Time: 0000:00:00");
}

TEST_F(ServerFormTest, TheWindowNeverGetsSmallerThanAtItsStartAndStopServerEndsTheProgram) {
    OpenStatus();
    Rect start;
    getWindowRect(W().hwnd(), start);
    Rect client;
    getClientRect(W().hwnd(), client);
    // 50 pixels narrower than at the start is refused; the 100 wider below is taken in full.
    system.feedInput(W().hwnd(), Resized(client.width() - 50, client.height()));
    Rect now;
    getWindowRect(W().hwnd(), now);
    EXPECT_EQ(now.width(), start.width());
    system.feedInput(W().hwnd(), Resized(client.width() + 100, client.height() + 40));
    getWindowRect(W().hwnd(), now);
    EXPECT_EQ(now.width(), start.width() + 100);
    const Rect list = W().itemRect(S::IDC_RIDERS), running = W().itemRect(S::IDC_RUNNING);
    EXPECT_EQ(running.right, client.width() + 100 - 1);
    EXPECT_EQ(running.bottom, client.height() + 40);
    EXPECT_EQ(list.bottom, W().itemRect(S::IDC_STARTED_ON).top - 2);
    EXPECT_EQ(W().itemRect(S::IDC_PUMP_LOAD).right, client.width() + 100 - 2);

    // Closing also ends the session, so TearDown ends one that is already gone.
    W().userClick(IDCANCEL);
    EXPECT_TRUE(quit);
    EXPECT_EQ(mv2::mp::MV2MPManager::Instance(), nullptr);
}

}  // namespace
}  // namespace mv2::mainapp
