/*
 * Keeps a tree of keys and typed values in two SQLite tables: each key row names its parent's id,
 * and each value row names its key's id. A Key holds just a store pointer, a row id and the path
 * it was reached by, so its calls go back to the database rather than to cached state. Paths are
 * split at backslashes and walked down one id at a time. The calls that touch the database check
 * for a closed key first, then take the store's mutex and only then use the connection. Where a
 * change needs several statements, a Transaction spans them, and an early return rolls it back.
 */
#include "platform/registry/registry.h"

#include "platform/paths/paths.h"
#include "platform/registry/sqlite_statement.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace mv2::registry {

namespace {

// How long a connection waits for a lock held by another one, here 10 seconds. Since Transaction
// takes the write lock when it begins, a writer does its waiting there, and a wait that runs out
// reaches the caller as StoreFailure.
constexpr int kBusyTimeoutMs = 10000;

// Key ids of the hive roots; every other key hangs below one of them.
int64_t hiveRoot(Hive hive) { return hive == Hive::LocalMachine ? 1 : 2; }

// Runs on every open, so each statement has to do nothing on a database that is already set up.
// The ids 1 and 2 inserted here must agree with hiveRoot, and their parent 0 is no key's id.
// NOCASE on the name columns makes both lookups and the uniqueness rules ignore the case of ASCII
// letters; without it "Software" and "SOFTWARE" could sit side by side.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // ids are never reused, so a stale key stays stale
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name));"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES (1, 0, 'HKEY_LOCAL_MACHINE');"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES (2, 0, 'HKEY_CURRENT_USER');";

// Looks up one path component. The UNIQUE(parent, name) rule means that at most one row can match.
std::optional<int64_t> childId(sqlite3* db, int64_t parent, std::string_view name) {
    Statement q(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    q.bind(1, parent).bind(2, name);
    if (q.step() == SQLITE_ROW) return q.integer(0);
    return std::nullopt;
}

// A Key can outlive its row, because another handle or process may delete the key, so holding an
// id proves nothing by itself.
bool keyExists(sqlite3* db, int64_t id) {
    Statement q(db, "SELECT 1 FROM keys WHERE id = ?1");
    q.bind(1, id);
    return q.step() == SQLITE_ROW;
}

// Uses the caller's spelling, not the one stored in the table. The base is empty below a hive
// root, and skipping the separator there keeps the path free of a leading backslash: "" with {"A",
// "B"} gives A\B.
std::string joinPath(const std::string& base, const std::vector<std::string>& parts) {
    std::string path = base;
    for (const std::string& p : parts) {
        if (!path.empty()) path += '\\';
        path += p;
    }
    return path;
}

bool isString(ValueType t) { return t == ValueType::Sz || t == ValueType::ExpandSz; }

// Adds the NUL that is stored with the text, so "hello" takes 6 bytes.
std::vector<uint8_t> stringBytes(std::string_view value) {
    std::vector<uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// An empty path gives an empty list, which openSubkey and createSubkey take to mean the key
// itself.
std::optional<std::vector<std::string>> splitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    // Removes just one backslash. "A\B\" becomes "A\B" and passes, while a lone backslash becomes
    // empty and "A" with two backslashes keeps one, so both end in an empty component and are
    // refused below.
    if (path.back() == '\\') path.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty()) return std::nullopt;
        parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Reads the environment on each call, and a variable set to an empty string counts as unset.
std::filesystem::path defaultStorePath() {
    if (const char* file = std::getenv("MV2_REGISTRY"); file && *file) return file;
    return paths::dataRoot() / "Trelvan" / "registry.db";
}

// A store whose file cannot be opened still exists as an object with a null db_, which most Key
// methods report as StoreFailure. The folder comes first because SQLite creates a missing file but
// not a missing directory.
Store::Store(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.has_parent_path()) paths::makeOwnerFolder(file_.parent_path());
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "registry: cannot open %s: %s\n", file_.c_str(),
                     db_ ? sqlite3_errmsg(db_) : "out of memory");
        // SQLite can hand back a connection even when opening fails, and it must still be closed.
        // Closing null does nothing.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Set before the first statement, so that processes opening the same file together wait for
    // each other instead of failing at once.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // WAL lets readers in other processes go on while one process writes.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Holding the write lock across the whole schema means a second process opening a new file
    // waits, then finds the tables and hive rows in place.
    Transaction tx(db_);
    if (!tx.active() || sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !tx.commit()) {
        std::fprintf(stderr, "registry: cannot prepare %s: %s\n", file_.c_str(), sqlite3_errmsg(db_));
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Store::~Store() { sqlite3_close(db_); }

Store& Store::Instance() {
    // One store per database path, kept for the life of the process: keys hold a
    // pointer to their store, and a test that points MV2_REGISTRY elsewhere must
    // not leave earlier keys dangling.
    static std::mutex mutex;
    // The map owns the stores through pointers, so a Store's address stays the same as further
    // paths are added.
    static std::map<std::filesystem::path, std::unique_ptr<Store>> stores;
    // Held while a store is being built as well, so two threads asking for the same path get one
    // store.
    std::lock_guard lock(mutex);
    auto path = defaultStorePath();
    auto& slot = stores[path];
    if (!slot) slot = std::make_unique<Store>(path);
    return *slot;
}

// Starts from a temporary key on the hive's root row with an empty path, so the resulting path is
// relative to the hive and does not name it.
Result Key::open(Hive hive, std::string_view path, Key& out, Store& store) {
    return Key(&store, hiveRoot(hive), hive, "").openSubkey(path, out);
}

Result Key::create(Hive hive, std::string_view path, Key& out, Store& store) {
    return Key(&store, hiveRoot(hive), hive, "").createSubkey(path, out);
}

// Expects the caller to have checked store_ and db_ and to hold the store's mutex.
bool Key::exists() const { return keyExists(store_->db_, id_); }

Result Key::openSubkey(std::string_view path, Key& out) const {
    if (!store_) return InvalidParameter;
    auto parts = splitKeyPath(path);
    if (!parts) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    if (!store_->db_) return StoreFailure;
    if (!exists()) return FileNotFound;
    int64_t id = id_;
    for (const std::string& part : *parts) {
        auto next = childId(store_->db_, id, part);
        if (!next) return FileNotFound;
        id = *next;
    }
    // Assigned last, so a failed open leaves out as it was.
    out = Key(store_, id, hive_, joinPath(path_, *parts));
    return Success;
}

Result Key::createSubkey(std::string_view path, Key& out) const {
    if (!store_) return InvalidParameter;
    auto parts = splitKeyPath(path);
    if (!parts) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    sqlite3* db = store_->db_;
    if (!db) return StoreFailure;
    // One write transaction covers the whole walk. No other process can add a component between
    // the lookup that misses it and the insert, and if a later component fails, those already
    // inserted are rolled back.
    Transaction tx(db);
    if (!tx.active()) return StoreFailure;
    if (!exists()) return FileNotFound;
    int64_t id = id_;
    for (const std::string& part : *parts) {
        auto next = childId(db, id, part);
        if (!next) {
            Statement ins(db, "INSERT INTO keys(parent, name) VALUES (?1, ?2)");
            ins.bind(1, id).bind(2, part);
            if (!ins.run()) return StoreFailure;
            // This id belongs to the connection's latest insert, which is the one above because
            // the mutex keeps other threads of this store out.
            next = sqlite3_last_insert_rowid(db);
        }
        id = *next;
    }
    if (!tx.commit()) return StoreFailure;
    // Set only after the commit, so out never refers to a key that was rolled back.
    out = Key(store_, id, hive_, joinPath(path_, *parts));
    return Success;
}

// The typed readers and queryInfo all go through here. No check on the key is needed: deleteTree
// removes values along with their keys, so a stale id matches no row and reads as FileNotFound.
// Both outputs change only on success.
Result Key::queryValue(std::string_view name, ValueType& type, std::vector<uint8_t>& data) const {
    if (!store_) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    if (!store_->db_) return StoreFailure;
    Statement q(store_->db_, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    q.bind(1, id_).bind(2, name);
    if (q.step() != SQLITE_ROW) return FileNotFound;
    type = static_cast<ValueType>(q.integer(0));
    data = q.blob(1);
    return Success;
}

Result Key::queryInfo(std::string_view name, ValueType& type, uint32_t& size) const {
    std::vector<uint8_t> data;
    Result r = queryValue(name, type, data);
    if (r == Success) size = static_cast<uint32_t>(data.size());
    return r;
}

Result Key::readDword(std::string_view name, uint32_t& out) const {
    ValueType type;
    std::vector<uint8_t> data;
    Result r = queryValue(name, type, data);
    if (r != Success) return r;
    if (type != ValueType::Dword || data.size() != 4) return FileNotFound;
    uint32_t v;
    // Copies the bytes in the machine's own order, the same way setDword stored them.
    std::memcpy(&v, data.data(), 4);
    out = v;
    return Success;
}

// Keeps the bits and changes only the type, so a stored 0xFFFFFFFE reads as -2.
Result Key::readInt(std::string_view name, int32_t& out) const {
    uint32_t v;
    Result r = readDword(name, v);
    if (r == Success) out = static_cast<int32_t>(v);
    return r;
}

Result Key::readString(std::string_view name, std::string& out, size_t bufferSize) const {
    ValueType type;
    std::vector<uint8_t> data;
    Result r = queryValue(name, type, data);
    if (r != Success) return r;
    if (!isString(type)) return FileNotFound;
    // The text runs to its first NUL; a value stored without one is taken whole.
    size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    // The NUL counts against the buffer although out does not receive it: "abcde" needs a
    // bufferSize of 6.
    if (length + 1 > bufferSize) return MoreData;
    out.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    return Success;
}

Result Key::readBinary(std::string_view name, std::vector<uint8_t>& out) const {
    ValueType type;
    std::vector<uint8_t> data;
    Result r = queryValue(name, type, data);
    if (r != Success) return r;
    if (type != ValueType::Binary) return FileNotFound;
    out = std::move(data);
    return Success;
}

Result Key::setValue(std::string_view name, ValueType type, const void* data, size_t size) const {
    if (!store_) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    sqlite3* db = store_->db_;
    if (!db) return StoreFailure;
    // Ties the existence check to the write. Otherwise another process could delete the key in
    // between and leave a value that belongs to no key.
    Transaction tx(db);
    if (!tx.active()) return StoreFailure;
    if (!exists()) return FileNotFound;
    // The conflict test ignores case through the column's collation, so writing "NUMBER" updates
    // the row "Number". The name is not in the SET list, so the first spelling stays.
    Statement up(db,
                 "INSERT INTO vals(key, name, type, data) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    up.bind(1, id_).bind(2, name).bind(3, static_cast<int64_t>(type)).bindBlob(4, data, size);
    if (!up.run() || !tx.commit()) return StoreFailure;
    return Success;
}

Result Key::setDword(std::string_view name, uint32_t value) const {
    return setValue(name, ValueType::Dword, &value, 4);
}

Result Key::setString(std::string_view name, std::string_view value) const {
    auto bytes = stringBytes(value);
    return setValue(name, ValueType::Sz, bytes.data(), bytes.size());
}

// The text is stored as given, and readString returns it without expanding any variable.
Result Key::setExpandString(std::string_view name, std::string_view value) const {
    auto bytes = stringBytes(value);
    return setValue(name, ValueType::ExpandSz, bytes.data(), bytes.size());
}

Result Key::setBinary(std::string_view name, const void* data, size_t size) const {
    return setValue(name, ValueType::Binary, data, size);
}

// A single statement is atomic by itself, so no Transaction is opened.
Result Key::deleteValue(std::string_view name) const {
    if (!store_) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    if (!store_->db_) return StoreFailure;
    Statement del(store_->db_, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    del.bind(1, id_).bind(2, name);
    if (!del.run()) return StoreFailure;
    // The count belongs to the last completed statement on the connection, so it is read only
    // after a successful run and still under the mutex.
    return sqlite3_changes(store_->db_) ? Success : FileNotFound;
}

// The index is a position in the order as it stands at this call. Deleting a subkey shifts the
// later ones down, so a loop that deletes index 0 and goes on to index 1 skips one.
Result Key::enumSubkey(uint32_t index, std::string& name) const {
    if (!store_) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    if (!store_->db_) return StoreFailure;
    if (!exists()) return FileNotFound;
    Statement q(store_->db_,
                "SELECT name FROM keys WHERE parent = ?1 ORDER BY name COLLATE NOCASE, id LIMIT 1 OFFSET ?2");
    q.bind(1, id_).bind(2, static_cast<int64_t>(index));
    if (q.step() != SQLITE_ROW) return NoMoreItems;
    name = q.text(0);
    return Success;
}

// Reads the names in one statement, so the list is a single snapshot, unlike repeated enumSubkey
// calls. A closed or deleted key, or a store with no database, gives an empty list.
std::vector<std::string> Key::subkeyNames() const {
    std::vector<std::string> names;
    if (!store_) return names;
    std::lock_guard lock(store_->mutex_);
    Statement q(store_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name COLLATE NOCASE, id");
    q.bind(1, id_);
    while (q.step() == SQLITE_ROW) names.push_back(q.text(0));
    return names;
}

std::vector<std::string> Key::valueNames() const {
    std::vector<std::string> names;
    if (!store_) return names;
    std::lock_guard lock(store_->mutex_);
    Statement q(store_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY name COLLATE NOCASE");
    q.bind(1, id_);
    while (q.step() == SQLITE_ROW) names.push_back(q.text(0));
    return names;
}

Result Key::deleteTree(std::string_view subkey) const {
    if (!store_) return InvalidParameter;
    auto parts = splitKeyPath(subkey);
    // An empty path would resolve to this key itself, which could even be a hive root.
    if (!parts || parts->empty()) return InvalidParameter;
    std::lock_guard lock(store_->mutex_);
    sqlite3* db = store_->db_;
    if (!db) return StoreFailure;
    Transaction tx(db);
    if (!tx.active()) return StoreFailure;
    int64_t id = id_;
    for (const std::string& part : *parts) {
        auto next = childId(db, id, part);
        if (!next) return FileNotFound;
        id = *next;
    }
    // Starts with the chosen id and adds the children of each id found until there are no more.
    // Both deletes below share this prefix.
    const char* tree =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id) ";
    // Values go first because the tree is found through the key rows. With the keys deleted first,
    // the second walk would find only the top id and leave the values of deeper keys behind.
    Statement delValues(db, (std::string(tree) + "DELETE FROM vals WHERE key IN (SELECT id FROM tree)").c_str());
    delValues.bind(1, id);
    if (!delValues.run()) return StoreFailure;
    Statement delKeys(db, (std::string(tree) + "DELETE FROM keys WHERE id IN (SELECT id FROM tree)").c_str());
    delKeys.bind(1, id);
    if (!delKeys.run() || !tx.commit()) return StoreFailure;
    return Success;
}

// Has nothing to write, since the setters and deletes have committed by the time they return; it
// reports only whether the database is open.
Result Key::flush() const {
    if (!store_) return InvalidParameter;
    return store_->db_ ? Success : StoreFailure;
}

}  // namespace mv2::registry
