#pragma once

#include "mainapp/menus/menu_session.h"

#include <string>
#include <vector>

namespace mv2::menus {

// The settings page: steering and gears, display, sound, statistics and saving, and
// the language. Every setting is one row of a table: the value the program sent
// and the update that changes it.
class SettingsPage {
public:
    enum class Section { kControls, kDisplay, kSound, kStatistics };
    enum class Kind {
        kFlag,    // a bool value
        kChoice,  // an index into a list the program sent
        kInt,
        kFloat,  // one decimal
    };
    struct Setting {
        Section section;
        Kind kind;
        const char* label;
        const char* shownId;   // the value the program sends
        const char* listId;    // the entries of a choice, null otherwise
        const char* updateId;  // the dataUpdate that sets it
        const char* param;
    };

    explicit SettingsPage(MenuSession& session) : session_(session) {}

    static const std::vector<Setting>& settings();
    static const char* sectionName(Section section);

    bool flag(const Setting& setting) const { return session_.values().flag(setting.shownId); }
    int integer(const Setting& setting) const { return session_.values().integer(setting.shownId); }
    float number(const Setting& setting) const { return session_.values().number(setting.shownId); }
    std::vector<ListEntry> entries(const Setting& setting) const;

    void setFlag(const Setting& setting, bool value);
    void setInt(const Setting& setting, int value);
    void setFloat(const Setting& setting, float value);

    // The graphics adapter and its video mode go together ("setGraphicsAdapter").
    std::vector<ListEntry> adapters() const;
    int currentAdapter() const { return session_.values().integer("currentGraphicsAdapterIndex"); }
    // The modes of an adapter (the adapter's own list, else the current subsystem's).
    std::vector<ListEntry> videoModes(int adapter) const;
    int currentVideoMode() const { return session_.values().integer("currentVideoModeIndex"); }
    bool wideScreen() const { return session_.values().flag("wideScreen"); }
    void chooseVideoMode(int adapter, int mode);

    const std::string& savingLocation() const { return session_.values().text("savingLocation"); }
    void chooseSavingLocation();
    const std::string& language() const { return session_.values().text("language"); }
    void setLanguage(const std::string& language);

    // The section on show.
    Section shown() const { return shown_; }
    void show(Section section) { shown_ = section; }
    void done();

private:
    MenuSession& session_;
    Section shown_ = Section::kControls;
};

}  // namespace mv2::menus
