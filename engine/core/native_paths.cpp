/*
 * Builds backslash copies of paths and steps through wildcard matches. A search lists its matches
 * once, up front, and FileSearch then hands them out by position, so files created later do not
 * appear in it.
 */
#include "engine/core/native_paths.h"

#include "engine/core/working_folder.h"
#include "platform/paths/paths.h"

#include <cstring>
#include <new>

char* AllocNativePath(const char* path, size_t extra) {
    if (!path) {
        char* buffer = new (std::nothrow) char[extra];
        if (buffer) std::memset(buffer, 0, extra);
        return buffer;
    }
    size_t length = std::strlen(path);
    // The trailing () zeroes the whole buffer, which supplies the terminator the loop never
    // writes: "a/b.dff" with extra 4 gets 12 bytes, the last five of them zero.
    char* buffer = new (std::nothrow) char[length + extra + 1]();
    if (!buffer) return nullptr;
    for (size_t i = 0; i < length; ++i) buffer[i] = path[i] == '/' ? '\\' : path[i];
    return buffer;
}

void FreeNativePath(char* buffer) { delete[] buffer; }

bool FileSearch::next(FileFindData& data) {
    if (position_ >= paths_.size()) return false;
    data.path = paths_[position_++];
    data.fileName = std::filesystem::path(data.path).filename().string();
    return true;
}

std::unique_ptr<FileSearch> FileFindFirst(const char* pattern, FileFindData& data) {
    if (!pattern || !*pattern) return nullptr;
    std::string text = pattern;
    std::filesystem::path folder = mv2::core::workingFolder();
    if (text[0] == '/') {
        // An absolute folder: everything up to the last separator names it.
        size_t cut = text.find_last_of("/\\");
        folder = text.substr(0, cut + 1);
        text = text.substr(cut + 1);
    }
    std::vector<std::string> found;
    for (const auto& file : mv2::paths::list(folder, text)) found.push_back(file.string());
    auto search = std::make_unique<FileSearch>(std::move(found));
    if (!search->next(data)) return nullptr;
    return search;
}

bool FileFindNext(FileSearch* search, FileFindData& data) { return search && search->next(data); }
