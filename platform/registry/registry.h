#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace mv2::registry {

// Result codes keep the numbers of the Windows registry calls they stand in for,
// so callers can be translated line by line.
enum Result : long {
    Success = 0,
    FileNotFound = 2,       // key or value missing
    InvalidParameter = 87,  // malformed path, empty component, bad argument
    MoreData = 234,         // value longer than the caller's buffer
    NoMoreItems = 259,      // enumeration past the last subkey
    StoreFailure = 1009,    // the database could not be opened or written
};

enum class ValueType : uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4 };

enum class Hive { LocalMachine, CurrentUser };

// Where the database lives: MV2_REGISTRY when set, else registry.db in the data root.
std::filesystem::path defaultStorePath();

// One registry database file. Every call opens its own transaction, so several
// processes (and several Store objects) may share the file; SQLite serialises them.
class Store {
public:
    explicit Store(std::filesystem::path file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The process-wide store on defaultStorePath(), opened on first use.
    static Store& Instance();
    // Drops the process-wide store so that the next Instance() reopens it (tests
    // that move MV2_REGISTRY call this).
    static void ResetInstance();

    const std::filesystem::path& file() const { return file_; }
    bool isOpen() const { return db_ != nullptr; }

private:
    friend class Key;
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
};

// An open registry key. A default-constructed Key is closed; every call on a closed
// key fails with InvalidParameter.
class Key {
public:
    Key() = default;

    // Opens an existing key; never creates one (an existence test).
    static Result open(Hive hive, std::string_view path, Key& out, Store& store = Store::Instance());
    // Opens the key, creating every missing component of the path.
    static Result create(Hive hive, std::string_view path, Key& out, Store& store = Store::Instance());

    // Subkeys relative to this key.
    Result openSubkey(std::string_view path, Key& out) const;
    Result createSubkey(std::string_view path, Key& out) const;

    bool isOpen() const { return store_ != nullptr; }
    void close() { *this = Key(); }
    const std::string& path() const { return path_; }

    // Type and size in bytes of a value; FileNotFound when it is missing.
    Result queryInfo(std::string_view name, ValueType& type, uint32_t& size) const;
    // Raw value: type and bytes (strings include their terminating NUL).
    Result queryValue(std::string_view name, ValueType& type, std::vector<uint8_t>& data) const;

    // Typed readers. A value of another type than asked reads as missing (FileNotFound)
    // and leaves `out` unchanged, as does any other failure.
    Result readDword(std::string_view name, uint32_t& out) const;
    Result readInt(std::string_view name, int32_t& out) const;
    // SZ or EXPAND_SZ. The text with its NUL must fit in bufferSize bytes, else MoreData.
    Result readString(std::string_view name, std::string& out, size_t bufferSize) const;
    Result readBinary(std::string_view name, std::vector<uint8_t>& out) const;

    Result setDword(std::string_view name, uint32_t value) const;
    Result setInt(std::string_view name, int32_t value) const { return setDword(name, static_cast<uint32_t>(value)); }
    Result setString(std::string_view name, std::string_view value) const;
    Result setExpandString(std::string_view name, std::string_view value) const;
    Result setBinary(std::string_view name, const void* data, size_t size) const;
    // Stores raw bytes under any type (used for values written with an explicit type).
    Result setValue(std::string_view name, ValueType type, const void* data, size_t size) const;

    Result deleteValue(std::string_view name) const;

    // Subkey names, by index, in a stable order (case-insensitive name order).
    Result enumSubkey(uint32_t index, std::string& name) const;
    std::vector<std::string> subkeyNames() const;
    // Value names in the same stable order.
    std::vector<std::string> valueNames() const;

    // Deletes a subkey (a relative path, never empty) with all its subkeys and values.
    // Nothing outside that subkey is touched.
    Result deleteTree(std::string_view subkey) const;

    // Writes are durable when each call returns; kept for callers that flush.
    Result flush() const;

private:
    Key(Store* store, int64_t id, Hive hive, std::string path)
        : store_(store), id_(id), hive_(hive), path_(std::move(path)) {}
    bool exists() const;

    Store* store_ = nullptr;
    int64_t id_ = 0;
    Hive hive_ = Hive::LocalMachine;
    std::string path_;
};

// Splits a key path at backslashes. One trailing backslash is allowed; an empty
// component anywhere else makes the path invalid (nullopt).
std::optional<std::vector<std::string>> splitKeyPath(std::string_view path);

}  // namespace mv2::registry
