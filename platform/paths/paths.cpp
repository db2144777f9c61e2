/*
 * Finds files by names written with backslashes and in any letter case, and chooses and creates
 * data folders. For a search, nativeRelative first rejects paths that could climb out of the base,
 * then resolve walks down one component at a time with findNoCase. A listing sends the folder part
 * of its pattern through resolve and tests each file name with wildcardMatch. Nothing is cached,
 * so each call sees the file system and the environment as they are at that moment.
 */
#include "platform/paths/paths.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fs = std::filesystem;

namespace mv2::paths {

namespace {

// std::tolower is undefined for negative values other than EOF, and bytes above 127 are negative
// where char is signed, hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Empty parts are kept: "Sounds\" gives "Sounds" and "", and an empty path gives one empty part.
// The result therefore has at least one element, which list needs for parts.back().
std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// Sorted entries of a folder, so that every search sees them in the same order.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error on the way ends the loop with
    // the entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<fs::path> findNoCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return folder / name;
    for (const fs::path& entry : sortedEntries(folder))
        if (equalsNoCase(entry.filename().string(), name)) return entry;
    return std::nullopt;
}

}  // namespace

// A variable that is set but empty counts as not set. If none of the three helps, the system's
// temporary folder is used.
fs::path dataRoot() {
    if (const char* dir = std::getenv("MV2_DATA_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share";
    return fs::temp_directory_path();
}

bool makeOwnerFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path current;
    for (const fs::path& part : folder) {
        current /= part;
        if (current == current.root_path()) continue;
        if (fs::is_directory(current, ec)) continue;
        // mkdir also fails if another process made the folder after the check above, so a second
        // look decides. The umask can only narrow 0700.
        if (::mkdir(current.c_str(), 0700) != 0 && !fs::is_directory(current, ec)) return false;
    }
    struct stat st {};
    // Also turns an empty path into a failure, since the loop above then has nothing to do and
    // stat fails.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_mode & S_IWOTH) {
        // 0777 becomes 0755; the mask 07777 strips the file type bits that st_mode also carries.
        // Group write goes only together with write for others, so 0775 is left alone.
        if (::chmod(folder.c_str(), st.st_mode & ~(S_IWOTH | S_IWGRP) & 07777) != 0) return false;
    }
    return true;
}

std::optional<fs::path> nativeRelative(std::string_view windowsPath) {
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') return std::nullopt;
    fs::path result;
    for (const std::string& part : splitComponents(windowsPath)) {
        // Skipping empty parts makes "\Sounds" and "Sounds\\3.wav" relative paths like any other.
        // A path with no real parts gives an empty result, which resolve turns into the base
        // itself.
        if (part.empty() || part == ".") continue;
        // Refused even where the path would stay inside, as in "a\..\b".
        if (part == "..") return std::nullopt;
        result /= part;
    }
    return result;
}

std::optional<fs::path> resolve(const fs::path& base, std::string_view windowsPath) {
    auto relative = nativeRelative(windowsPath);
    if (!relative) return std::nullopt;
    fs::path current = base;
    std::error_code ec;
    if (!fs::exists(current, ec)) return std::nullopt;
    // The choice at each level is final. If "SOUNDS" and "Sounds" both exist and "sounds" is asked
    // for, only "SOUNDS", the first in sorted order, is searched further.
    for (const fs::path& part : *relative) {
        auto next = findNoCase(current, part.string());
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Needed for "*.*", which also has to match names without a dot; the loop below would insist
    // on one.
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative match with backtracking to the last star.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first matches nothing; its place and the name position are remembered for a
            // retry.
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The last star takes one more character and matching resumes behind it. For "a*c" and
            // "abc", 'c' fails against 'b', starN goes from 1 to 2, and 'c' then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<fs::path> list(const fs::path& folder, std::string_view pattern) {
    std::vector<std::string> parts = splitComponents(pattern);
    // "Sounds\*.wav" splits into the folder part "Sounds" and the name pattern "*.wav".
    std::string namePattern = parts.back();
    parts.pop_back();
    fs::path dir = folder;
    if (!parts.empty()) {
        std::string sub;
        for (const std::string& p : parts) sub += p + "\\";
        auto resolved = resolve(folder, sub);
        if (!resolved) return {};
        dir = *resolved;
    }
    std::vector<fs::path> matches;
    std::error_code ec;
    for (const fs::path& entry : sortedEntries(dir))
        if (fs::is_regular_file(entry, ec) && wildcardMatch(namePattern, entry.filename().string()))
            matches.push_back(entry);
    return matches;
}

}  // namespace mv2::paths
