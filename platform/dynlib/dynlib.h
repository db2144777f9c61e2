#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mv2 {

// A shared library loaded at run time by name, with its functions bound by name.
// Vendor kits are optional: a module that needs one opens it with the list of every
// function it will call, and refuses to run when the library or any of those
// functions is missing, instead of failing on the first call.
class DynLib {
public:
    DynLib() = default;
    ~DynLib();
    DynLib(DynLib&& other) noexcept;
    DynLib& operator=(DynLib&& other) noexcept;
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;

    // Loads `name` and resolves every symbol in `required`. A name holding a '/' is a
    // file path; a bare name ("SuuntoPod") is looked for as lib<name>.so, <name>.so and
    // <name> in each folder of MV2_LIBRARY_PATH (colon-separated), then through the
    // system's own search (LD_LIBRARY_PATH, the run path, the system folders). The
    // current directory is never searched. On failure the object stays closed and
    // error() says what was missing. A library already open is closed first.
    bool open(std::string_view name, std::initializer_list<const char*> required = {});
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The address of an exported symbol, nullptr when the library is closed or lacks it.
    void* symbol(const char* name) const;

    // A function bound by name, cast to its type F (a function pointer type).
    template <class F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

    const std::string& error() const { return error_; }
    // The file that was loaded (empty when closed).
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
    std::unordered_map<std::string, void*> resolved_;
};

}  // namespace mv2
