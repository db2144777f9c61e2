#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Copies of file paths in the form the course data writes them ("a\b\c.dff"), for
// the loaders that build file names from course values. On disk such a path is
// found without regard to case (platform/paths).

// A buffer of strlen(path) + extra + 1 bytes holding the path with every '/' turned
// into '\', or, without a path, `extra` zero bytes. Null when it cannot be had.
char* AllocNativePath(const char* path, size_t extra);
void FreeNativePath(char* buffer);

// A search for files by a wildcard pattern ("Anims\*.anm", or a pattern with an
// absolute folder), in sorted order. The folder part of a relative pattern is
// taken from the working folder.
struct FileFindData {
    std::string fileName;  // the name without its folder
    std::string path;      // the file found
};

class FileSearch {
public:
    explicit FileSearch(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    bool next(FileFindData& data);

private:
    std::vector<std::string> paths_;
    size_t position_ = 0;
};

// The search with its first file, or null when nothing matches.
std::unique_ptr<FileSearch> FileFindFirst(const char* pattern, FileFindData& data);
// The next file; false when there is none.
bool FileFindNext(FileSearch* search, FileFindData& data);
