/*
 * Loads shared libraries with dlopen. open() turns a name into a list of candidate files, keeps
 * the first that loads, then resolves the required symbols into a cache that symbol() consults
 * before dlsym. Each open object owns one handle, which close() releases, and a move passes it on.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace mv2 {
namespace {

// File names a bare library name may have on this system, in the order tried.
std::vector<std::string> fileNamesFor(std::string_view name) {
    std::string bare(name);
    std::vector<std::string> names{"lib" + bare + ".so", bare + ".so"};
    // A name already ending in .so is tried as given first: "Foo.so" gives Foo.so, libFoo.so.so,
    // Foo.so.so.
    if (bare.size() > 3 && bare.ends_with(".so"))
        names.insert(names.begin(), bare);
    else
        names.push_back(bare);
    return names;
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    const char* list = std::getenv("MV2_LIBRARY_PATH");
    if (!list) return folders;
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        // Without a colon the count is npos, so substr takes all that is left.
        std::string_view folder = rest.substr(0, colon);
        // An empty entry would mean the current directory; a library must never be
        // picked up from wherever the program happens to be started.
        if (!folder.empty()) folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders;
}

std::string lastDlError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

}  // namespace

DynLib::~DynLib() { close(); }

// The member initialisers run first, so the close() inside the assignment finds a null handle.
DynLib::DynLib(DynLib&& other) noexcept { *this = std::move(other); }

DynLib& DynLib::operator=(DynLib&& other) noexcept {
    if (this != &other) {
        close();
        // Nulling the source's handle keeps its destructor from releasing the library a second
        // time.
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        resolved_ = std::move(other.resolved_);
        other.path_.clear();
        other.resolved_.clear();
    }
    return *this;
}

bool DynLib::open(std::string_view name, std::initializer_list<const char*> required) {
    close();
    error_.clear();
    if (name.empty()) {
        error_ = "no library name";
        return false;
    }

    std::vector<std::string> candidates;
    if (name.find('/') != std::string_view::npos) {
        candidates.emplace_back(name);
    } else {
        for (const auto& folder : searchFolders())
            for (const auto& file : fileNamesFor(name)) candidates.push_back(folder + "/" + file);
        // Bare file names: dlopen searches the system's folders, never the current one.
        for (const auto& file : fileNamesFor(name)) candidates.push_back(file);
    }

    // The error of the first candidate is the one reported; later failures do not replace it.
    std::string firstError;
    for (const auto& candidate : candidates) {
        // RTLD_NOW makes unresolved functions fail here rather than at their first call;
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h) {
            handle_ = h;
            path_ = candidate;
            break;
        }
        if (firstError.empty()) firstError = lastDlError();
    }
    if (!handle_) {
        error_ = "cannot load " + std::string(name) + ": " + firstError;
        return false;
    }

    for (const char* sym : required) {
        dlerror();
        void* address = sym ? dlsym(handle_, sym) : nullptr;
        if (!address) {
            std::string missing = sym ? sym : "(null)";
            close();
            // Set after close(), which leaves error_ alone but drops the symbols resolved so far.
            error_ = std::string(name) + " lacks " + missing;
            return false;
        }
        resolved_[sym] = address;
    }
    return true;
}

void DynLib::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
    resolved_.clear();
}

void* DynLib::symbol(const char* name) const {
    // The null check must come first, as the lookup builds a std::string from name.
    if (!handle_ || !name) return nullptr;
    if (auto it = resolved_.find(name); it != resolved_.end()) return it->second;
    return dlsym(handle_, name);
}

}  // namespace mv2
