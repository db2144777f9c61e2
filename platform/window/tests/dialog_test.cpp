/*
 * Exercises dialogs, message boxes and choosers on a headless window system whose time comes from
 * a fake clock. Replies are pushed into the system's script before a modal call, which then plays
 * them as the user's actions; modeless dialogs are driven directly through their user calls.
 * Results come back by three ways: the return value, state that a dialog procedure fills through
 * captured references, and the recorded window messages or log lines. Since the clock is fake,
 * waits of seconds can be checked to the millisecond.
 */
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/tests/recorder.h"
#include "platform/window/window_api.h"
#include "testing/fake_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace mv2::window {
namespace {

using testing::makeWindow;
using testing::seenOf;

// A course choice with a value to type: an edit, a list box and two buttons.
DialogTemplate choiceTemplate() {
    DialogTemplate t;
    t.id = 1000;
    t.caption = "Select a New Course";
    t.cx = 214;
    t.cy = 188;
    // Each control gives its kind, id and text, then x, y, width and height in dialog units, and
    // last its style. The dialog and its list box both carry the number 1000; the procedures here
    // use it for the list box.
    t.controls = {
        {ControlKind::Static, -1, "Select a Course:", 7, 7, 109, 8, 0},
        {ControlKind::ListBox, 1000, "", 7, 16, 136, 150, control_style::Notify},
        {ControlKind::Edit, 1012, "", 7, 170, 36, 14, 0},
        {ControlKind::Button, IDOK, "OK", 157, 7, 50, 14, control_style::Default},
        {ControlKind::Button, IDCANCEL, "Cancel", 157, 24, 50, 14, 0},
    };
    return t;
}

// Gives each test a fresh headless system and an empty message record. The record is shared
// between tests, so without the clearing, counts taken with seenOf would include messages of an
// earlier test.
class Dialogs : public ::testing::Test {
protected:
    Dialogs() : system(WindowSystem::Mode::Headless, clock) {
        testing::seen().clear();
        system.setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    // Matches any part of any line logged so far, including lines from earlier steps of the same
    // test.
    bool loggedSomething(const std::string& part) const {
        for (const auto& line : logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // Must stay declared before the system, which takes it in its constructor: members are built
    // in declaration order. The tests compare time differences, so the starting value of 5000 does
    // not enter their results.
    mv2::testing::FakeClock clock{5000};
    WindowSystem system;
    std::vector<std::string> logged;
};

struct ChoiceState {
    // Stays at -2 unless the procedure takes its accepting branch, which is how the cancel cases
    // show that nothing was chosen.
    int chosen = -2;
    std::string typed;
    int ticks = 0;
    bool ownerEnabledMeanwhile = true;
};

// Builds the procedure shared by the choice tests. It keeps a reference to the state, so the state
// must outlive the dialog; the owner handle is copied.
Dialog::Proc choiceProc(ChoiceState& state, HWND owner) {
    return [&state, owner](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
        switch (message) {
            case WM_INITDIALOG:
                for (const char* name :
                     {"1 - Olympic Velodrome", "2 - Atlanta 1996", "3 - Lost in Arizona", "4 - HOTC"})
                    d.addString(1000, name);
                // Preselects the second course, so pressing Enter with no other step yields a
                // choice of 1.
                d.setCurrentSelection(1000, 1);
                d.setItemText(1012, "3.50");
                // The range 0 to -1 covers the whole text, as in the Windows edit control.
                d.setEditSelection(1012, 0, -1);
                setTimer(d.hwnd(), 301, 100);
                return true;
            case WM_TIMER:
                if (wParam == 301) {
                    // The timer is stopped and set anew on every tick, so each 100 ms interval
                    // counts from the handling of the previous one.
                    killTimer(d.hwnd(), 301);
                    ++state.ticks;
                    // Accumulates with a logical and: one tick that finds the owner disabled makes
                    // this false for the rest of the run.
                    state.ownerEnabledMeanwhile = state.ownerEnabledMeanwhile && isWindowEnabled(owner);
                    setTimer(d.hwnd(), 301, 100);
                }
                return true;
            case WM_COMMAND:
                // Accepts the OK button or a double click in the list. A plain selection change
                // from the list has the same low word 1000 but another high word, so it falls
                // through unhandled.
                if (loWord(wParam) == IDOK || (loWord(wParam) == 1000 && hiWord(wParam) == LBN_DBLCLK)) {
                    killTimer(d.hwnd(), 301);
                    // The selection and the text are copied out before the dialog is ended,
                    // because the caller gets nothing back from runModal except the result code.
                    state.chosen = d.currentSelection(1000);
                    state.typed = d.itemText(1012);
                    d.endDialog(IDOK);
                    return true;
                }
                return false;
            default: return false;
        }
    };
}

TEST_F(Dialogs, AModalDialogRunsItsScriptWhileTimersGoOn) {
    const HWND owner = makeWindow("render window");
    showWindow(owner, SW_SHOW);
    setTimer(owner, 1, 10);  // the render window's frames
    // The script takes 1000 ms of waiting plus 50 ms before the click, hence the expected 1050 ms.
    // In that time the dialog's 100 ms timer fires about ten times and the owner's 10 ms timer
    // about a hundred, which the bounds below allow for with some slack.
    system.script().push(ScriptedReply::run({ScriptStep::wait(1000), ScriptStep::select(1000, 3),
                                             ScriptStep::type(1012, "2.5"), ScriptStep::click(IDOK, 50)},
                                            "Select a New Course"));
    ChoiceState state;
    const uint32_t start = clock.milliseconds();
    EXPECT_EQ(Dialog::runModal(choiceTemplate(), owner, choiceProc(state, owner)), IDOK);
    EXPECT_EQ(state.chosen, 3);
    EXPECT_EQ(state.typed, "2.5");
    EXPECT_NEAR(static_cast<double>(clock.milliseconds() - start), 1050.0, 1.0);
    EXPECT_GE(state.ticks, 9) << "the dialog's own timer kept running";
    EXPECT_LE(state.ticks, 11);
    EXPECT_GE(seenOf(WM_TIMER).size(), 90u) << "the owner's timer kept running too";
    EXPECT_FALSE(state.ownerEnabledMeanwhile) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(isWindowEnabled(owner));
    EXPECT_EQ(getActiveWindow(), owner);
    // The last two recorded activations belong to the owner: it goes inactive as the dialog opens
    // and active again as it closes. An earlier one comes from showing the window, so at least
    // three are needed before indexing from the end.
    const auto activations = seenOf(WM_ACTIVATE);
    ASSERT_GE(activations.size(), 3u);
    EXPECT_EQ(loWord(activations[activations.size() - 2].wParam), WA_INACTIVE);
    EXPECT_EQ(loWord(activations.back().wParam), WA_ACTIVE);
    EXPECT_TRUE(system.script().empty());
}

TEST_F(Dialogs, ADoubleClickEndsTheChoiceAndCancelLeavesNothingChosen) {
    // Each row pairs the user's steps with the result code and the value left in the state. The
    // cancel row first selects item 0 and still expects -2, since a selection alone stores
    // nothing. The Enter row expects 1, the item preselected on initialisation.
    const struct {
        const char* name;
        std::vector<ScriptStep> steps;
        int result, chosen;
    } cases[] = {
        {"double click", {ScriptStep::doubleClick(1000, 2)}, IDOK, 2},
        {"cancel button", {ScriptStep::select(1000, 0), ScriptStep::click(IDCANCEL)}, IDCANCEL, -2},
        {"escape", {ScriptStep::key(VK_ESCAPE)}, IDCANCEL, -2},
        {"enter presses the default button", {ScriptStep::key(VK_RETURN)}, IDOK, 1},
        {"close box", {ScriptStep::close()}, IDCANCEL, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system.script().push(ScriptedReply::run(c.steps));
        // A fresh state per row keeps a choice made in one case from passing for the outcome of
        // the next.
        ChoiceState state;
        EXPECT_EQ(Dialog::runModal(choiceTemplate(), nullptr, choiceProc(state, nullptr)), c.result);
        EXPECT_EQ(state.chosen, c.chosen);
    }
}

TEST_F(Dialogs, AnEditThatLosesTheFocusSaysSoBeforeTheActionThatTookIt) {
    std::vector<std::pair<int, int>> notes;  // id, notification
    Dialog* d = Dialog::createModeless(choiceTemplate(), nullptr, [&](Dialog&, UINT m, WPARAM w, LPARAM) {
        // Text changes are left out of the record, as typing sends them too and the test is about
        // the order of the other notifications.
        if (m == WM_COMMAND && hiWord(w) != EN_CHANGE) notes.emplace_back(loWord(w), hiWord(w));
        // Claiming every command keeps the default handling of Cancel from ending the dialog, so
        // the steps after the first click still find it open.
        return m == WM_COMMAND;
    });
    ASSERT_NE(d, nullptr);
    d->addString(1000, "one");
    d->addString(1000, "two");
    d->userType(1012, "2.5");
    d->userType(1012, "2.75");  // the focus stays
    d->userKey(VK_RETURN);      // a key moves no focus
    d->userSelect(1000, 1);     // leaves the edit
    d->userClick(IDCANCEL);     // a list box sends nothing on leaving
    d->userClick(IDCANCEL);
    d->userType(1012, "3");
    d->userDoubleClick(1000, 0);
    // Enter gives the first entry, and the edit has not yet reported losing the focus. Selecting
    // in the list makes the edit report its loss ahead of the selection change. The two Cancel
    // clicks add one entry each. Typing brings the focus back to the edit, so the double click
    // again starts with a loss, followed by a selection change and then the double click itself.
    const std::vector<std::pair<int, int>> expected = {
        {IDOK, BN_CLICKED},     {1012, EN_KILLFOCUS}, {1000, LBN_SELCHANGE}, {IDCANCEL, BN_CLICKED},
        {IDCANCEL, BN_CLICKED}, {1012, EN_KILLFOCUS}, {1000, LBN_SELCHANGE}, {1000, LBN_DBLCLK}};
    EXPECT_EQ(notes, expected);
    d->destroy();
}

TEST_F(Dialogs, WithoutAReplyADialogEndsByItselfOrIsCancelledInTime) {
    // A wait form that closes itself from its timer, as a console form does.
    DialogTemplate wait{
        0, "Please wait", 180, 40, "MS Shell Dlg", 8, {{ControlKind::Static, -1, "Disconnecting...", 7, 7, 160, 8, 0}}};
    // Ends the dialog from its own 4000 ms timer. No reply is scripted, so the modal loop itself
    // has to carry the fake clock forward to that moment.
    auto selfClosing = [](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) setTimer(d.hwnd(), 1, 4000);
        if (message == WM_TIMER && wParam == 1) d.endDialog(IDOK);
        return message == WM_INITDIALOG || message == WM_TIMER;
    };
    uint32_t start = clock.milliseconds();
    EXPECT_EQ(Dialog::runModal(wait, nullptr, selfClosing), IDOK);
    EXPECT_EQ(clock.milliseconds() - start, 4000u);

    // With neither a procedure nor a reply, nothing can end this dialog but the unattended limit,
    // so it is cancelled after exactly 3000 ms and the log says why.
    system.script().unattendedLimitMs = 3000;
    start = clock.milliseconds();
    EXPECT_EQ(Dialog::runModal(choiceTemplate(), nullptr), IDCANCEL);
    EXPECT_EQ(clock.milliseconds() - start, 3000u);
    EXPECT_TRUE(loggedSomething("nobody answered"));
}

TEST_F(Dialogs, AQuitMessageEndsTheModalLoopAndIsPostedAgain) {
    auto quitting = [](Dialog& d, UINT message, WPARAM, LPARAM) {
        // Posted during initialisation, so the quit is already waiting when the modal loop begins
        // to fetch messages.
        if (message == WM_INITDIALOG) postQuitMessage(3);
        (void)d;
        return false;
    };
    // The long scripted wait holds back any other ending, which leaves the quit message as the
    // cause of the cancel result.
    system.script().push(ScriptedReply::run({ScriptStep::wait(10000)}));
    EXPECT_EQ(Dialog::runModal(choiceTemplate(), nullptr, quitting), IDCANCEL);
    Msg msg;
    // The modal loop took the quit out of the queue to see it. Unless it posts it again, with the
    // exit code 3 kept in wParam, the program's outer loop would never learn that it should stop.
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Dialogs, MessageBoxesAnswerFromTheScriptOrTheirDefault) {
    const char* caption = "Movantris 2 KT";
    // The caption given with a reply ties it to boxes of that caption.
    system.script().push(ScriptedReply::button(IDNO, caption));
    EXPECT_EQ(messageBox(nullptr, "Do you want to start the utility now?", caption, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(messageBox(nullptr, "Start it?", caption, MB_YESNO), IDYES) << "no reply: the first button";
    EXPECT_TRUE(loggedSomething("Start it?"));
    // The second button of a retry and cancel box is Cancel, so the default flag alone decides
    // this answer.
    EXPECT_EQ(messageBox(nullptr, "Retry?", caption, MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    // A reply for another box waits for it.
    system.script().push(ScriptedReply::button(IDCANCEL, "Other"));
    EXPECT_EQ(messageBox(nullptr, "Saved.", caption, MB_OK | MB_ICONINFORMATION), IDOK);
    // The reply meant for the other box is still queued, and it stays there through the steps
    // below. Replies pushed behind it are found nevertheless, because their caption matches.
    EXPECT_EQ(system.script().size(), 1u);
    // Escape on a box with OK alone answers OK; a click on a button it lacks changes nothing.
    system.script().push(ScriptedReply::run({ScriptStep::key(VK_ESCAPE)}, caption));
    EXPECT_EQ(messageBox(nullptr, "Saved.", caption, MB_OK), IDOK);
    // IDYES has the value 6, the control number in the log line checked below. The box has no such
    // button, so that step is logged and the box stays open until the click on Retry.
    system.script().push(ScriptedReply::run({ScriptStep::click(IDYES), ScriptStep::click(IDRETRY)}, caption));
    EXPECT_EQ(messageBox(nullptr, "Again?", caption, MB_RETRYCANCEL), IDRETRY);
    EXPECT_TRUE(loggedSomething("scripted step on control 6"));
}

TEST_F(Dialogs, ChoosersTakeOnlyPathsThatMayBeChosen) {
    mv2::testing::TempDataRoot root;
    const std::filesystem::path texture = root.path() / "rider.dds";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the chooser looks for it.
    std::ofstream(texture) << "DDS ";
    // The filter alternates a description and a pattern, separated by bars, and two bars end the
    // list.
    FileDialogRequest request{"Select a Rider Texture", root.path().string(), "Rider Texture File (*.dds)|*.dds||",
                              OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST};
    system.script().push(ScriptedReply::choose(texture.string()));
    ChooserResult r = fileOpenDialog(nullptr, request);
    EXPECT_EQ(r.result, IDOK);
    EXPECT_EQ(r.path, texture.string());

    // The request demands an existing file, so a scripted path to a missing one turns into a
    // cancel with a log line, not into a path that the caller would fail to open.
    system.script().push(ScriptedReply::choose((root.path() / "missing.dds").string()));
    r = fileOpenDialog(nullptr, request);
    EXPECT_EQ(r.result, IDCANCEL);
    EXPECT_TRUE(loggedSomething("does not exist"));

    r = fileOpenDialog(nullptr, request);
    EXPECT_EQ(r.result, IDCANCEL) << "no display, no reply";

    system.script().push(ScriptedReply::choose(root.path().string()));
    r = folderDialog(nullptr, "Browse", "");
    EXPECT_EQ(r.result, IDOK);
    // The same existing file that the file chooser accepted is refused here, since the folder
    // chooser asks for a directory.
    system.script().push(ScriptedReply::choose(texture.string()));
    EXPECT_EQ(folderDialog(nullptr, "Browse", "").result, IDCANCEL) << "a file is no folder";
    system.script().push(ScriptedReply::cancel());
    EXPECT_EQ(folderDialog(nullptr, "Browse", "").result, IDCANCEL);
}

TEST_F(Dialogs, AModelessDialogLivesInTheOrdinaryLoop) {
    DialogTemplate server{
        2002,
        "LAN Trelvan Server Administrator",
        300,
        200,
        "MS Shell Dlg",
        8,
        {{ControlKind::ListView, 1011, "", 7, 7, 280, 120, 0},
         {ControlKind::RadioButton, 1044, "Today", 7, 130, 40, 10, 0},
         {ControlKind::RadioButton, 1045, "All Days", 50, 130, 40, 10, 0},
         {ControlKind::CheckBox, 1048, "Use Ghost", 100, 130, 50, 10, 0},
         {ControlKind::ProgressBar, 1007, "", 7, 145, 100, 8, 0},
         {ControlKind::Button, 1039, "Start Selected Course", 7, 160, 80, 14, control_style::Disabled},
         {ControlKind::Button, IDCANCEL, "&Exit", 240, 180, 50, 14, 0}}};
    int ticks = 0, doubleClicked = -1;
    Dialog* d =
        Dialog::createModeless(server, nullptr, [&](Dialog& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) {
                dialog.addColumn(1011, "Player", 44);
                dialog.addColumn(1011, "Name", 100);
                setTimer(dialog.hwnd(), 901, 50);
            }
            if (message == WM_TIMER) ++ticks;
            // For list-view notifications the code comes in lParam and the control id in wParam,
            // unlike commands, which pack both into wParam.
            if (message == WM_NOTIFY && lParam == NM_DBLCLK)
                doubleClicked = dialog.currentSelection(static_cast<int>(wParam));
            return message == WM_INITDIALOG || message == WM_TIMER;
        });
    ASSERT_TRUE(d);
    // Adding returns the index of the new row, counted from 0. Cells are addressed by row and then
    // column, so row 1, column 1 is the name beside player 2.
    EXPECT_EQ(d->addString(1011, "1"), 0);
    EXPECT_EQ(d->addString(1011, "2"), 1);
    EXPECT_TRUE(d->setCell(1011, 1, 1, "Fastest Male"));
    EXPECT_FALSE(d->setCell(1011, 1, 2, "x")) << "no third column";
    EXPECT_EQ(d->cell(1011, 1, 1), "Fastest Male");
    d->userDoubleClick(1011, 1);
    EXPECT_EQ(doubleClicked, 1);
    d->userClick(1044);
    d->userClick(1045);
    EXPECT_FALSE(d->isChecked(1044)) << "one radio button of a group";
    EXPECT_TRUE(d->isChecked(1045));
    d->userClick(1048);
    EXPECT_TRUE(d->isChecked(1048));
    d->setProgressRange(1007, 0, 100);
    // A position beyond the range is held at its end, so 140 reads back as 100.
    d->setProgressPosition(1007, 140);
    EXPECT_EQ(d->progressPosition(1007), 100);
    EXPECT_FALSE(d->isItemEnabled(1039));
    // Each round moves the fake clock by one timer period and then empties the queue, so ten
    // rounds give exactly ten ticks.
    for (int i = 0; i < 10; ++i) {
        clock.advanceMs(50);
        Msg msg;
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) dispatchMessage(msg);
    }
    EXPECT_EQ(ticks, 10);
    // Taken before the dialog is destroyed, as the last checks go by the handle and must not touch
    // the dialog object.
    const HWND hwnd = d->hwnd();
    // The procedure leaves commands unhandled, so the default handling of Cancel ends the dialog.
    // Ending a modeless dialog hides its window; the window itself exists until destroy is called.
    d->userClick(IDCANCEL);
    EXPECT_TRUE(d->ended());
    EXPECT_FALSE(isWindowVisible(hwnd));
    d->destroy();
    EXPECT_FALSE(isWindow(hwnd));
    EXPECT_EQ(Dialog::fromWindow(hwnd), nullptr);
}

TEST_F(Dialogs, AMultiSelectListBoxTogglesEachClickedItem) {
    DialogTemplate courses{
        100,
        "Courses",
        200,
        150,
        "MS Sans Serif",
        8,
        {{ControlKind::ListBox, 1004, "", 7, 7, 180, 100, control_style::Notify | control_style::MultiSelect}}};
    int changes = 0;
    Dialog* d = Dialog::createModeless(courses, nullptr, [&](Dialog&, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND && hiWord(wParam) == LBN_SELCHANGE) ++changes;
        return false;
    });
    ASSERT_TRUE(d);
    for (const char* name : {"Lake", "Hills", "Coast"}) d->addString(1004, name);
    // From here the selected set goes from item 2 to 0 and 2, then 0, 1 and 2, and back to 0 and 2
    // after the second click on item 1. That makes three notifications and two selected items,
    // while the current item is 1 although it is no longer selected.
    EXPECT_TRUE(d->setSelected(1004, 2, true));
    EXPECT_EQ(changes, 0) << "setting sends nothing";
    d->userSelect(1004, 0);
    d->userSelect(1004, 1);
    d->userSelect(1004, 1);  // the second click takes it back
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(d->isSelected(1004, 0));
    EXPECT_FALSE(d->isSelected(1004, 1));
    EXPECT_TRUE(d->isSelected(1004, 2));
    EXPECT_EQ(d->selectedCount(1004), 2);
    EXPECT_EQ(d->currentSelection(1004), 1) << "the item clicked last";
    // Three items have the indexes 0 to 2, so index 3 is refused.
    EXPECT_FALSE(d->setSelected(1004, 3, true));
    d->resetContent(1004);
    EXPECT_EQ(d->selectedCount(1004), 0);
    d->destroy();
}

TEST_F(Dialogs, APictureControlTakesOnlyAPictureWhosePixelsAndCropFit) {
    DialogTemplate preview{
        100,
        "Preview",
        100,
        100,
        "MS Shell Dlg",
        8,
        {{ControlKind::Picture, 3015, "", 5, 5, 70, 70, 0}, {ControlKind::Static, 3016, "", 5, 80, 70, 8, 0}}};
    Dialog* d = Dialog::createModeless(preview, nullptr);
    ASSERT_TRUE(d);
    // Pixels take four bytes each, so a 4 by 4 picture needs 64. The crop holds left, top, width
    // and height as fractions of the picture.
    auto picture = [](int width, int height, size_t bytes, std::array<float, 4> crop) {
        DialogPicture p{width, height, std::vector<uint8_t>(bytes, 0x80), {}};
        std::copy(crop.begin(), crop.end(), p.crop);
        return p;
    };
    const struct {
        const char* what;
        DialogPicture picture;
    } refused[] = {
        {"pixels short of the size", picture(4, 4, 60, {0, 0, 1, 1})},
        {"crop beyond the right edge", picture(4, 4, 64, {0.5f, 0, 0.75f, 1})},
        {"crop above the top", picture(4, 4, 64, {0, -0.25f, 1, 1})},
        {"negative size", picture(-4, -4, 64, {0, 0, 1, 1})},
    };
    ASSERT_TRUE(d->setPicture(3015, picture(4, 4, 64, {0.15625f, 0.0625f, 0.3125f, 0.3125f})));
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(d->setPicture(3015, r.picture));
        ASSERT_NE(d->picture(3015), nullptr) << "the picture it had stays";
        EXPECT_FLOAT_EQ(d->picture(3015)->crop[0], 0.15625f);
    }
    EXPECT_FALSE(d->setPicture(3016, picture(4, 4, 64, {0, 0, 1, 1}))) << "not a picture control";
    // An empty picture counts as a valid request to clear the control, hence the true result.
    EXPECT_TRUE(d->setPicture(3015, DialogPicture{}));
    EXPECT_EQ(d->picture(3015), nullptr) << "no pixels clear it";
    d->destroy();
}

// The expected numbers fit a font of 6 by 13 pixels: x units are multiplied by 6/4 and y units by
// 13/8, rounded to the nearest pixel. So 187 gives 280.5 and becomes 281, 165 gives 268.125 and
// becomes 268, and 56 gives exactly 91.
TEST(DialogUnits, BecomePixelsOfTheDialogFont) {
    EXPECT_EQ(dialogUnitsToPixels(7, 16, 136, 165), (Rect{11, 26, 11 + 204, 26 + 268}));
    EXPECT_EQ(dialogUnitsToPixelsX(187), 281);
    EXPECT_EQ(dialogUnitsToPixelsY(56), 91);
}

}  // namespace
}  // namespace mv2::window
