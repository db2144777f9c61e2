#include "engine/core/protected_values.h"

#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace mv2::core {

namespace {

constexpr int kLockAttempts = 2000;  // 1 ms apart: a writer in another process holds it briefly

using Entries = std::map<std::string, std::string>;

std::string entryKey(std::string_view keyPath, std::string_view name) {
    std::string key(keyPath);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    key += '\\';
    key.append(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Each entry is one line of two hex fields, so no byte of a key or value can break
// the file's layout.
std::string toHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

Entries readEntries(const std::filesystem::path& file) {
    Entries entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        // The value carries a leading '=' so that an empty one still has a field.
        if (!(fields >> key >> value) || value[0] != '=') continue;
        auto k = fromHex(key), v = fromHex(value.substr(1));
        if (k && v) entries[*k] = *v;
    }
    return entries;
}

// Writes the whole file anew and puts it in place in one step, so a reader never
// sees half of it; the new file is the owner's alone from its creation on.
bool writeEntries(const std::filesystem::path& file, const Entries& entries) {
    std::string text;
    for (const auto& [key, value] : entries) text += toHex(key) + " =" + toHex(value) + "\n";
    std::string temp = file.string() + ".new";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// Serialises writers across processes for one read-modify-write of the file.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::string path = file.string() + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        for (int i = 0; fd_ >= 0 && i < kLockAttempts; ++i) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace

ProtectedValues ProtectedValues::ForRegistry() {
    return ProtectedValues(registry::defaultStorePath().string() + ".protected");
}

bool ProtectedValues::Store(std::string_view keyPath, std::string_view name, std::string_view value) const {
    FileLock lock(file_);
    if (!lock.locked()) return false;
    Entries entries = readEntries(file_);
    entries[entryKey(keyPath, name)] = std::string(value);
    return writeEntries(file_, entries);
}

std::optional<std::string> ProtectedValues::Load(std::string_view keyPath, std::string_view name) const {
    Entries entries = readEntries(file_);
    auto it = entries.find(entryKey(keyPath, name));
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

}  // namespace mv2::core
