/*
 * Lets the user pick a file or a folder, or takes the answer from the dialog script. Both entry
 * points ask the script first and open a dialog only if it has no reply and there is a display.
 * The dialog is laid out and run by one browser object, which keeps the open folder and a list of
 * entries parallel to the rows on screen. Its message handler moves between folders until a choice
 * is accepted, stores the path and ends the dialog; the path counts only when the dialog ended
 * with IDOK.
 */
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace mv2::window {
namespace fs = std::filesystem;
namespace {

// Control ids of the chooser's own template.
constexpr int kFolderText = 1100, kEntries = 1101, kFileName = 1102, kFilter = 1103;

// One line of the filter box and the wildcards it stands for.
struct Filter {
    std::string description;
    std::vector<std::string> patterns;
};

// "Description|*.a;*.b|Description|*.c||" into its pairs.
std::vector<Filter> parseFilter(const std::string& text) {
    // "Maps|*.map;*.txt||" splits into "Maps", "*.map;*.txt" and an empty field, which makes one
    // filter with two patterns.
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == '|') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Keeps a last field that has no closing bar.
    if (!field.empty()) fields.push_back(field);
    std::vector<Filter> filters;
    // Takes fields in pairs, so a description without patterns at the end is ignored.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty() && fields[i + 1].empty()) break;
        Filter f{fields[i], {}};
        std::string p;
        // The added semicolon makes the loop store the last pattern as well; empty patterns are
        // skipped.
        for (char c : fields[i + 1] + ";") {
            if (c != ';') {
                p += c;
            } else if (!p.empty()) {
                f.patterns.push_back(p);
                p.clear();
            }
        }
        filters.push_back(std::move(f));
    }
    // The result is never empty, which list() relies on when it picks a filter for files.
    if (filters.empty()) filters.push_back({"All Files (*.*)", {"*"}});
    return filters;
}

// Upper and lower case are treated alike. "*.*" becomes "*" because fnmatch would want a real dot,
// and a name like "README" would not match.
bool matches(const std::vector<std::string>& patterns, const std::string& name) {
    for (std::string p : patterns) {
        if (p == "*.*") p = "*";
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// What a script answers for a chooser, checked as the chooser would check a user's choice.
std::optional<ChooserResult> scriptedAnswer(WindowSystem& system, const std::string& title, bool folder,
                                            uint32_t flags) {
    // There are three outcomes: no value means the dialog is to be shown, an empty result means
    // cancelled, and IDOK comes with the path.
    std::optional<ScriptedReply> reply = system.script().take(title);
    if (!reply && system.hasDisplay()) return std::nullopt;
    if (!reply) {
        system.log("chooser \"" + title + "\": no display and no scripted reply; cancelled");
        return ChooserResult{};
    }
    if (!reply->path) {
        system.log("chooser \"" + title + "\": cancelled by the script");
        return ChooserResult{};
    }
    std::error_code ec;
    const fs::path path(*reply->path);
    bool ok = true;
    if (folder) {
        ok = fs::is_directory(path, ec);
    } else {
        // Existence is checked only as far as the flags ask; with neither flag set, the path is
        // taken as given.
        if (flags & OFN_FILEMUSTEXIST) ok = fs::is_regular_file(path, ec);
        // A bare file name has an empty parent path, which stands for the current folder.
        if (ok && (flags & OFN_PATHMUSTEXIST))
            ok = fs::is_directory(path.parent_path().empty() ? "." : path.parent_path(), ec);
    }
    if (!ok) {
        system.log("chooser \"" + title + "\": " + *reply->path + " does not exist; refused");
        return ChooserResult{};
    }
    return ChooserResult{IDOK, *reply->path};
}

// The browsing dialog both choosers draw: a folder's entries, folders first.
class Browser {
public:
    Browser(bool folders, std::vector<Filter> filters, fs::path start, uint32_t flags)
        : foldersOnly_(folders), filters_(std::move(filters)), folder_(std::move(start)), flags_(flags) {}

    // The folder chooser has no name field and no filter box and is therefore 20 units lower.
    DialogTemplate layout(const std::string& title) const {
        DialogTemplate t;
        t.caption = title;
        t.cx = 280;
        t.cy = foldersOnly_ ? 176 : 196;
        t.controls = {
            {ControlKind::Static, -1, "Look in:", 7, 8, 40, 8, 0},
            {ControlKind::Static, kFolderText, folder_.string(), 50, 8, 223, 8, 0},
            {ControlKind::ListBox, kEntries, "", 7, 20, 266, 130, control_style::Notify},
        };
        const int buttonsTop = foldersOnly_ ? 156 : 156;
        if (!foldersOnly_) {
            t.controls.push_back({ControlKind::Static, -1, "File name:", 7, 158, 40, 8, 0});
            t.controls.push_back({ControlKind::Edit, kFileName, "", 50, 156, 170, 14, 0});
            t.controls.push_back({ControlKind::ComboBox, kFilter, "", 50, 175, 170, 60, 0});
        }
        t.controls.push_back({ControlKind::Button, IDOK, foldersOnly_ ? "OK" : "&Open", 226, buttonsTop, 47, 14,
                              control_style::Default});
        t.controls.push_back({ControlKind::Button, IDCANCEL, "Cancel", 226, buttonsTop + 19, 47, 14, 0});
        return t;
    }

    // Returns true for the messages it has dealt with.
    bool handle(Dialog& d, UINT message, WPARAM wParam) {
        if (message == WM_INITDIALOG) {
            for (const Filter& f : filters_) d.addString(kFilter, f.description);
            d.setCurrentSelection(kFilter, 0);
            list(d);
            return true;
        }
        if (message != WM_COMMAND) return false;
        const int id = loWord(wParam), code = hiWord(wParam);
        if (id == kEntries && code == LBN_SELCHANGE) {
            // Choosing a file copies its name into the edit, from where OK reads it; choosing a
            // folder leaves the edit alone.
            const Entry* e = selected(d);
            if (e && !e->folder && !foldersOnly_) d.setItemText(kFileName, e->name);
            return true;
        }
        if (id == kEntries && code == LBN_DBLCLK) {
            const Entry* e = selected(d);
            if (e && e->folder) {
                enter(d, e->name);
            } else if (e) {
                accept(d, folder_ / e->name);
            }
            return true;
        }
        if (id == kFilter && code == CBN_SELCHANGE) {
            list(d);
            return true;
        }
        if (id == IDOK && code == BN_CLICKED) {
            const Entry* e = selected(d);
            if (foldersOnly_) {
                // A selected subfolder is the answer; with no selection, or with "..", it is the
                // folder being shown.
                accept(d, e && e->folder && e->name != ".." ? folder_ / e->name : folder_);
                return true;
            }
            const std::string name = d.itemText(kFileName);
            if (name.empty()) {
                // With no name typed, OK opens the selected folder, and does nothing if a file or
                // no row is selected.
                if (e && e->folder) enter(d, e->name);
                return true;
            }
            // A relative name is taken from the folder being shown, not from the program's current
            // folder.
            const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : folder_ / name;
            std::error_code ec;
            // Typing a folder goes there instead of choosing it. The path is normalised, so that
            // ".." in it does not stay in the folder text.
            if (fs::is_directory(path, ec)) {
                folder_ = fs::weakly_canonical(path, ec);
                d.setItemText(kFileName, "");
                list(d);
            } else {
                accept(d, path);
            }
            return true;
        }
        return false;
    }

    const std::string& chosen() const { return chosen_; }

private:
    struct Entry {
        std::string name;
        bool folder;
    };

    // Works because list() fills the rows in the order of entries_. The pointer holds only until
    // the next list().
    const Entry* selected(const Dialog& d) const {
        const int i = d.currentSelection(kEntries);
        return i >= 0 && i < static_cast<int>(entries_.size()) ? &entries_[i] : nullptr;
    }

    // The name may refer into entries_, so it is used up before list() clears them. If the target
    // is not a folder, the current one is listed again.
    void enter(Dialog& d, const std::string& name) {
        std::error_code ec;
        const fs::path next = name == ".." ? folder_.parent_path() : folder_ / name;
        if (fs::is_directory(next, ec)) folder_ = next;
        list(d);
    }

    void accept(Dialog& d, const fs::path& path) {
        std::error_code ec;
        // A missing file only beeps and leaves the dialog open for another try.
        if (!foldersOnly_ && (flags_ & OFN_FILEMUSTEXIST) && !fs::is_regular_file(path, ec)) {
            messageBeep(MB_ICONWARNING);
            return;
        }
        chosen_ = path.string();
        d.endDialog(IDOK);
    }

    // Reads the open folder again and rebuilds entries_ and the rows together. Both must keep the
    // same order, as a row number is used as an index into entries_.
    void list(Dialog& d) {
        entries_.clear();
        // The root has no way up, so ".." is left out there.
        if (folder_.has_parent_path() && folder_ != folder_.root_path()) entries_.push_back({"..", true});
        std::vector<Entry> folders, files;
        std::error_code ec;
        // No selection, -1, falls back to the first filter.
        const int filter = std::max(0, d.currentSelection(kFilter));
        // Errors go to the code rather than being thrown: a folder that cannot be read gives an
        // empty list, and a failure halfway keeps what was found so far.
        for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.') continue;
            // Kept apart from the loop's error, so one entry whose type cannot be read does not
            // end the listing.
            std::error_code typeError;
            // The folder chooser has no filters at all; its check comes first in the next branch,
            // so the empty list is not indexed.
            if (it->is_directory(typeError)) {
                folders.push_back({name, true});
            } else if (!foldersOnly_ &&
                       matches(filters_[std::min<size_t>(filter, filters_.size() - 1)].patterns, name)) {
                files.push_back({name, false});
            }
        }
        auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
        std::sort(folders.begin(), folders.end(), byName);
        std::sort(files.begin(), files.end(), byName);
        entries_.insert(entries_.end(), folders.begin(), folders.end());
        entries_.insert(entries_.end(), files.begin(), files.end());
        d.resetContent(kEntries);
        // The brackets are for display only; the entry keeps the bare name that paths are built
        // from.
        for (const Entry& e : entries_) d.addString(kEntries, e.folder ? "[" + e.name + "]" : e.name);
        d.setItemText(kFolderText, folder_.string());
    }

    bool foldersOnly_;
    std::vector<Filter> filters_;
    fs::path folder_;
    uint32_t flags_;
    std::vector<Entry> entries_;
    std::string chosen_;
};

// Made absolute because going up relies on the parent path, which a relative name such as "maps"
// does not have. A missing folder gives way to the current one.
fs::path startingFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) return fs::absolute(folder, ec);
    return fs::current_path(ec);
}

// The handler holds the browser by reference, which is enough because runModal() returns only when
// the dialog has ended.
ChooserResult browse(HWND owner, const std::string& title, Browser& browser) {
    const DialogTemplate t = browser.layout(title);
    const int result = Dialog::runModal(
        t, owner, [&](Dialog& d, UINT message, WPARAM wParam, LPARAM) { return browser.handle(d, message, wParam); });
    if (result != IDOK) return {};
    return {IDOK, browser.chosen()};
}

}  // namespace

ChooserResult fileOpenDialog(HWND owner, const FileDialogRequest& request) {
    WindowSystem* system = WindowSystem::current();
    if (!system) return {};
    if (auto answer = scriptedAnswer(*system, request.title, false, request.flags)) return *answer;
    Browser browser(false, parseFilter(request.filter), startingFolder(request.initialFolder), request.flags);
    return browse(owner, request.title, browser);
}

ChooserResult folderDialog(HWND owner, const std::string& title, const std::string& startFolder) {
    WindowSystem* system = WindowSystem::current();
    if (!system) return {};
    if (auto answer = scriptedAnswer(*system, title, true, 0)) return *answer;
    // No filters and no flags: only folders are listed, and accept() makes no file check.
    Browser browser(true, {}, startingFolder(startFolder), 0);
    return browse(owner, title, browser);
}

}  // namespace mv2::window
