#pragma once

#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"
#include "mainapp/src/settings/tests/menu_fakes.h"
#include "mainapp/src/settings/tests/menu_fixture.h"

namespace mv2::mainapp::testing {

// The menus' settings context on the test's engine, with the fake device list and
// video modes, the menus started and the course copies filled.
class ListsTest : public MenuTest {
protected:
    ListsTest() {
        context.videoModes = &videoModes;
        context.versionText = "2.0.0";
        settings.ApplyCourseRecords();
        shell.sent.clear();
    }

    FakeCatalog catalog;
    FakeVideoModes videoModes;
    MenuSettingsContext context{engine, shell, catalog};
    SettingsLists lists{context};
    MenuSettings settings{context, lists};
};

}  // namespace mv2::mainapp::testing

namespace mv2::mainapp::testing {

// A message written readably: every four leading blanks of a line stand for a tab.
inline std::string tabbed(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text.compare(i, 4, "    ") == 0) {
            out += '\t';
            i += 3;
            continue;
        }
        lineStart = text[i] == '\n';
        out += text[i];
    }
    return out;
}

}  // namespace mv2::mainapp::testing
