#pragma once

#include <string>

struct _CourseDataStruct;

namespace mv2::mainapp {

class SettingsLists;
struct MenuSettingsContext;

// Carries the settings between the engine and the menus: the menus' copies of the
// course records are filled from the registry, moved into the engine's records
// before a ride, and every record is written back when the settings are saved
// (before a ride, a profile change or quitting).
class MenuSettings {
public:
    MenuSettings(MenuSettingsContext& context, SettingsLists& lists) : context_(context), lists_(lists) {}

    // The boot push (mode 0), once the main menu page exists and until the menus
    // are ready: every value and list the settings pages show, then the menus are
    // ready. Any other mode, or a second push, sends nothing. The stored online
    // password never goes to the menus: they get kStoredPasswordMark in its place.
    void SendAllSettings(int mode);
    static constexpr const char* kStoredPasswordMark = "********";

    // Fills the menus' copy of every course of the sport from the registry. The
    // game record's course index and sport are -1 afterwards, and the engine's
    // rider records are those of the selected course.
    bool ApplyCourseRecords();
    // Moves the values the menus edit from the selected course's copy into the
    // engine's course record, and its rider records into the engine's.
    bool ApplyPendingCourseSettings();
    // Writes every record, and every course's settings from the menus' copies.
    // The selected course is kept; the game record's course index and sport are -1
    // afterwards. With `hide` the please-wait window goes away when done.
    bool SaveAllSettings(bool hide);

    // "host:port" of at most 31 characters into the join target; without a colon
    // the whole text is the host and the port stays.
    void ParseHostAndPort(const std::string& text);
    const std::string& joinHost() const { return joinHost_; }
    int joinPort() const { return joinPort_; }

    // Joins the server chosen in the online session once its address is known:
    // the settings are saved and the engine's session starts as a client of it.
    bool JoinSelectedServer();

    // The course's world file is installed: its path with the extension "rwl"
    // opens in the working folder.
    static bool CourseWorldFileExists(const _CourseDataStruct& description);

private:
    // The engine's course record for the course with the menus' edits in it.
    bool applyCourse(int courseIndex);

    MenuSettingsContext& context_;
    SettingsLists& lists_;
    std::string joinHost_;
    int joinPort_ = 0;
};

}  // namespace mv2::mainapp
