// The registry store over SQLite: one database per hive, a connection per open
// key. Keys form a tree (reg_keys); values belong to a key (reg_values). Names
// are kept as given and also folded to lower case (ASCII) for lookups, as
// byte strings, so that names of any bytes work.
#include "kvt/registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "registry_hive_files.h"

// The object behind a kvt_hkey handle; each handle owns its own connection to the hive database.
// alive() accepts a handle only while magic holds kAlive, and kvt_reg_close_key sets it to 0
// before freeing it.
struct kvt_reg_key {
    static constexpr std::uint32_t kAlive = 0x6B657921u;
    std::uint32_t magic = kAlive;
    // Locked by the query, set, delete and enum calls, but not by close.
    std::mutex mutex;  // one statement sequence at a time on the connection
    sqlite3* db = nullptr;
    // The reg_keys row id of the key this handle names; for an empty path it is kRootKey.
    sqlite3_int64 id = 0;
    // When false, set and delete refuse with KVT_REG_ERROR_ACCESS_DENIED before touching the
    // database.
    bool writable = false;
};

namespace {

// Each backslash-separated part of a key path must be 1 to 255 bytes.
constexpr std::size_t kMaxKeyNameLength = 255;
// The root row, with parent 0 and an empty name, is inserted by kSchema; every path walk starts
// there.
constexpr sqlite3_int64 kRootKey = 1;

// UNIQUE(parent, folded) and UNIQUE(key, folded) make sibling key names and value names unique
// regardless of ASCII case. The IF NOT EXISTS clauses and INSERT OR IGNORE let openKey run the
// whole schema on every create.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL,"
    " UNIQUE(parent, folded));"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name, folded) VALUES(1, 0, x'', x'');"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded));";

// Only the low byte, the primary code, is switched on, because openConnection turns on extended
// codes. An extended busy code thus still becomes KVT_REG_ERROR_TIMEOUT. BUSY arrives once the
// busy timeout has run out.
int32_t fromSqlite(int code) {
    switch (code & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return 0;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return KVT_REG_ERROR_TIMEOUT;
        case SQLITE_CORRUPT:
            return KVT_REG_ERROR_DAMAGED;
        case SQLITE_NOTADB:
            return KVT_REG_ERROR_BAD_DATABASE;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return KVT_REG_ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return KVT_REG_ERROR_NO_MEMORY;
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            return KVT_REG_ERROR_INVALID_PARAMETER;
        case SQLITE_CANTOPEN:
            return KVT_REG_ERROR_NOT_FOUND;
        default:
            return KVT_REG_ERROR_IO;
    }
}

// Any errno not listed becomes KVT_REG_ERROR_IO.
int32_t fromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return KVT_REG_ERROR_NOT_FOUND;
        case ENOMEM:
            return KVT_REG_ERROR_NO_MEMORY;
        case EACCES:
        case EPERM:
        case EROFS:
            return KVT_REG_ERROR_ACCESS_DENIED;
        default:
            return KVT_REG_ERROR_IO;
    }
}

// Only A to Z are lowered, and every other byte, UTF-8 included, is kept. "KEY" and "key"
// therefore match, but non-ASCII letters of different case do not.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The key names of a path; false for an empty or overlong name.
bool splitPath(const char* path, std::vector<std::string_view>& names) {
    // A null or empty path yields no names and so opens the root key itself. "A\\B" yields "A" and
    // "B". A leading, trailing or doubled backslash makes an empty part and fails.
    if (path == nullptr || path[0] == '\0') return true;
    std::string_view rest(path);
    for (;;) {
        const std::size_t slash = rest.find('\\');
        const std::string_view name = rest.substr(0, slash);
        if (name.empty() || name.size() > kMaxKeyNameLength) return false;
        names.push_back(name);
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// A prepared statement, finalized at scope end.
class Statement {
  public:
    // A failed prepare is kept in status_, and callers check status() before binding or stepping.
    // sqlite3_finalize accepts the null statement that a failed prepare leaves.
    Statement(sqlite3* db, const char* sql) { status_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int status() const { return status_; }
    void bind(int index, sqlite3_int64 value) { sqlite3_bind_int64(stmt_, index, value); }
    // Never NULL, even when empty: the columns are NOT NULL blobs.
    void bind(int index, std::string_view bytes) {
        // A null data pointer would bind NULL, so a zero-length blob points at this byte instead.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which lets temporaries such as
        // folded(name) be bound.
        static const char kEmpty = 0;
        sqlite3_bind_blob(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    sqlite3_int64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    // The view is valid only until the next step or the finalize, so callers use it while the
    // Statement is alive.
    std::string_view blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        if (data == nullptr || size <= 0) return {};
        return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int status_ = SQLITE_ERROR;
};

// sqlite3_exec runs every statement in the text, which kSchema needs.
int32_t execute(sqlite3* db, const char* sql) {
    return fromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// A write transaction that takes the write lock at its start (so the busy
// wait applies) and rolls back unless committed.
class WriteTransaction {
  public:
    // A nonzero status means BEGIN failed. Callers then return at once, and the destructor issues
    // no ROLLBACK.
    explicit WriteTransaction(sqlite3* db) : db_(db), status_(execute(db, "BEGIN IMMEDIATE")) {}
    ~WriteTransaction() {
        // Every early return after a successful BEGIN, in openKey, setValue and deleteValue,
        // undoes its changes here.
        if (status_ == 0 && !committed_) execute(db_, "ROLLBACK");
    }
    int32_t status() const { return status_; }
    // A failed COMMIT leaves committed_ false, so the destructor still rolls back.
    int32_t commit() {
        const int32_t result = execute(db_, "COMMIT");
        committed_ = result == 0;
        return result;
    }

  private:
    sqlite3* db_;
    int32_t status_;
    bool committed_ = false;
};

// The child key of `parent` with that name: 0 and *id, or an error.
int32_t findChild(sqlite3* db, sqlite3_int64 parent, std::string_view name, sqlite3_int64* id) {
    Statement find(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND folded = ?2");
    if (find.status() != SQLITE_OK) return fromSqlite(find.status());
    find.bind(1, parent);
    find.bind(2, folded(name));
    const int stepped = find.step();
    if (stepped == SQLITE_ROW) {
        *id = find.integer(0);
        return 0;
    }
    // No matching row means NOT_FOUND; a failure while stepping is mapped through fromSqlite.
    return stepped == SQLITE_DONE ? KVT_REG_ERROR_NOT_FOUND : fromSqlite(stepped);
}

// An existing child with the same folded name is kept as it is, with its first spelling; the step
// ends with DONE either way, so the result is 0.
int32_t addChild(sqlite3* db, sqlite3_int64 parent, std::string_view name) {
    Statement add(db, "INSERT OR IGNORE INTO reg_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    if (add.status() != SQLITE_OK) return fromSqlite(add.status());
    add.bind(1, parent);
    add.bind(2, name);
    add.bind(3, folded(name));
    return fromSqlite(add.step());
}

// Walks (and with `create` makes) the keys of the path.
int32_t resolvePath(sqlite3* db, const std::vector<std::string_view>& names, bool create, sqlite3_int64* id) {
    // With create, "A\\B" adds A under the root, finds A's id, adds B under A and finds B. Without
    // create, the first missing name stops the walk with NOT_FOUND.
    sqlite3_int64 current = kRootKey;
    for (const std::string_view name : names) {
        if (create) {
            if (const int32_t added = addChild(db, current, name); added != 0) return added;
        }
        if (const int32_t found = findChild(db, current, name, &current); found != 0) return found;
    }
    *id = current;
    return 0;
}

// The connection is opened in serialized (full mutex) mode, and creating the file is allowed only
// with `create`. For CANTOPEN, the operating system's errno refines the error: ENOENT becomes
// NOT_FOUND and EACCES becomes ACCESS_DENIED.
int32_t openConnection(const std::string& file, bool writable, bool create, sqlite3** out) {
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_FULLMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (opened != SQLITE_OK) {
        int32_t result = fromSqlite(opened);
        if ((opened & 0xFF) == SQLITE_CANTOPEN && db != nullptr) {
            const int error = sqlite3_system_errno(db);
            if (error != 0) result = fromErrno(error);
        }
        sqlite3_close(db);
        return result;
    }
    // A write lock held by another connection is waited for up to KVT_REG_BUSY_WAIT_MS; after
    // that, BUSY maps to KVT_REG_ERROR_TIMEOUT.
    sqlite3_busy_timeout(db, KVT_REG_BUSY_WAIT_MS);
    sqlite3_extended_result_codes(db, 1);
    // Truncating the journal instead of deleting it spares a folder update per
    // change, which shortens the time the write lock is held.
    sqlite3_exec(db, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr);
    // A file that SQLite could open only for reading is a denied change.
    if (writable && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        return KVT_REG_ERROR_ACCESS_DENIED;
    }
    *out = db;
    return 0;
}

// True when the hive's tables exist (a new or foreign file has none).
int32_t hasSchema(sqlite3* db, bool* present) {
    // Only reg_values is looked for, so a file with reg_keys alone counts as having no schema.
    Statement check(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'reg_values'");
    if (check.status() != SQLITE_OK) return fromSqlite(check.status());
    const int stepped = check.step();
    if (stepped != SQLITE_ROW) return fromSqlite(stepped);
    *present = check.integer(0) > 0;
    return 0;
}

// Checks the hive and the path, finds the hive file, prepares it when creating, and opens a
// connection. With create, it writes the schema and the missing keys in one write transaction;
// otherwise it requires the schema and walks keys that already exist. The connection is closed on
// each failure, and on success the new handle owns it.
int32_t openKey(kvt_hive hive, const char* path, bool writable, bool create, kvt_hkey* out) {
    if (out == nullptr || (hive != KVT_HKEY_CURRENT_USER && hive != KVT_HKEY_LOCAL_MACHINE)) {
        return KVT_REG_ERROR_INVALID_PARAMETER;
    }
    std::vector<std::string_view> names;
    if (!splitPath(path, names)) return KVT_REG_ERROR_INVALID_PARAMETER;
    const std::string file = kvt_registry::hiveFile(hive);
    if (file.empty()) return KVT_REG_ERROR_NOT_FOUND;
    if (create) {
        // prepareHiveFile's nonzero result is an errno value and is mapped through fromErrno.
        if (const int failed = kvt_registry::prepareHiveFile(hive, file); failed != 0) return fromErrno(failed);
    }
    sqlite3* db = nullptr;
    if (const int32_t opened = openConnection(file, writable, create, &db); opened != 0) return opened;
    int32_t result = 0;
    sqlite3_int64 id = 0;
    if (create) {
        // The schema and all new keys commit together, so a failure midway leaves none of them.
        WriteTransaction transaction(db);
        result = transaction.status();
        if (result == 0) result = execute(db, kSchema);
        if (result == 0) result = resolvePath(db, names, true, &id);
        if (result == 0) result = transaction.commit();
    } else {
        bool present = false;
        result = hasSchema(db, &present);
        if (result == 0 && !present) result = KVT_REG_ERROR_NOT_FOUND;
        if (result == 0) result = resolvePath(db, names, false, &id);
    }
    if (result != 0) {
        sqlite3_close(db);
        return result;
    }
    // A nothrow new lets an allocation failure close the connection and report NO_MEMORY instead
    // of leaking it through an exception.
    auto* key = new (std::nothrow) kvt_reg_key;
    if (key == nullptr) {
        sqlite3_close(db);
        return KVT_REG_ERROR_NO_MEMORY;
    }
    key->db = db;
    key->id = id;
    key->writable = writable;
    *out = key;
    return 0;
}

bool alive(kvt_hkey key) { return key != nullptr && key->magic == kvt_reg_key::kAlive; }

// A null value name is the empty name, the same as "".
std::string_view valueName(const char* name) { return name != nullptr ? std::string_view(name) : std::string_view(); }

// Hands a stored value to the caller's type/data/size.
int32_t deliver(uint32_t storedType, std::string_view stored, uint32_t* type, uint8_t* data, uint32_t* size) {
    // The type is reported even when the data does not fit. With null data, only the needed size
    // is reported.
    if (type != nullptr) *type = storedType;
    const auto needed = static_cast<uint32_t>(stored.size());
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return 0;
    }
    // On entry *size is the room in data; on return it is the stored size. A 10-byte value with
    // room 4 sets *size to 10, returns MORE_DATA and leaves data untouched.
    const uint32_t room = *size;
    *size = needed;
    if (room < needed) return KVT_REG_ERROR_MORE_DATA;
    if (needed > 0) std::memcpy(data, stored.data(), needed);
    return 0;
}

int32_t queryValue(kvt_hkey key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    Statement find(key->db, "SELECT type, data FROM reg_values WHERE key = ?1 AND folded = ?2");
    if (find.status() != SQLITE_OK) return fromSqlite(find.status());
    find.bind(1, key->id);
    find.bind(2, folded(valueName(name)));
    const int stepped = find.step();
    if (stepped != SQLITE_ROW) return stepped == SQLITE_DONE ? KVT_REG_ERROR_NOT_FOUND : fromSqlite(stepped);
    // The blob view is consumed inside deliver, before `find` is finalized.
    return deliver(static_cast<uint32_t>(find.integer(0)), find.blob(1), type, data, size);
}

int32_t setValue(kvt_hkey key, const char* name, uint32_t type, std::string_view bytes) {
    // A string value gets a terminating NUL when it lacks one: "abc" of 3 bytes is stored as 4
    // bytes, and an empty string as a single NUL. Other types are stored as given.
    std::string stored(bytes);
    if (type == KVT_REG_SZ && (stored.empty() || stored.back() != '\0')) stored.push_back('\0');
    WriteTransaction transaction(key->db);
    if (transaction.status() != 0) return transaction.status();
    // A value with the same folded name is replaced, name spelling and type included. It keeps its
    // row id, so its position in enumeration stays the same.
    Statement upsert(key->db,
                     "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(key, folded) DO UPDATE SET name = excluded.name, type = excluded.type, "
                     "data = excluded.data");
    if (upsert.status() != SQLITE_OK) return fromSqlite(upsert.status());
    upsert.bind(1, key->id);
    upsert.bind(2, valueName(name));
    upsert.bind(3, folded(valueName(name)));
    upsert.bind(4, static_cast<sqlite3_int64>(type));
    upsert.bind(5, stored);
    if (const int32_t stepped = fromSqlite(upsert.step()); stepped != 0) return stepped;
    return transaction.commit();
}

int32_t deleteValue(kvt_hkey key, const char* name) {
    WriteTransaction transaction(key->db);
    if (transaction.status() != 0) return transaction.status();
    Statement remove(key->db, "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2");
    if (remove.status() != SQLITE_OK) return fromSqlite(remove.status());
    remove.bind(1, key->id);
    remove.bind(2, folded(valueName(name)));
    if (const int32_t stepped = fromSqlite(remove.step()); stepped != 0) return stepped;
    // Deleting nothing is not an error for SQLite, so an unchanged table becomes NOT_FOUND, and
    // the transaction rolls back on return.
    if (sqlite3_changes(key->db) == 0) return KVT_REG_ERROR_NOT_FOUND;
    return transaction.commit();
}

// `index` is a position in row-id order, so each call runs one query with that offset. Values
// added or deleted between calls shift the positions. An index past the end gives NO_MORE_ITEMS.
int32_t enumValue(kvt_hkey key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, uint8_t* data,
                  uint32_t* size) {
    Statement pick(key->db, "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (pick.status() != SQLITE_OK) return fromSqlite(pick.status());
    pick.bind(1, key->id);
    pick.bind(2, static_cast<sqlite3_int64>(index));
    const int stepped = pick.step();
    if (stepped != SQLITE_ROW) return stepped == SQLITE_DONE ? KVT_REG_ERROR_NO_MORE_ITEMS : fromSqlite(stepped);
    const std::string_view storedName = pick.blob(0);
    // A name is a C text: whatever follows an embedded NUL cannot be handed out.
    const std::string_view shown = storedName.substr(0, storedName.find('\0'));
    const auto nameLength = static_cast<uint32_t>(shown.size());
    // *nameSize counts the room including the NUL. The name "Path" with room 4 sets *nameSize to 5
    // and returns MORE_DATA; with room 5 it copies the name and sets *nameSize to 4.
    if (*nameSize < nameLength + 1) {
        *nameSize = nameLength + 1;
        return KVT_REG_ERROR_MORE_DATA;
    }
    // The name check comes first, and the data is delivered before the name is written, so a
    // MORE_DATA from the data leaves the name buffer untouched.
    const int32_t delivered = deliver(static_cast<uint32_t>(pick.integer(1)), pick.blob(2), type, data, size);
    if (delivered != 0) return delivered;
    if (nameLength > 0) std::memcpy(name, shown.data(), nameLength);
    name[nameLength] = '\0';
    *nameSize = nameLength;
    return 0;
}

bool acceptedType(uint32_t type, uint32_t size) {
    // SQLite takes lengths as int.
    if (size > static_cast<uint32_t>(INT32_MAX)) return false;
    // Any other type makes kvt_reg_set_value return INVALID_PARAMETER; a DWORD must be exactly 4
    // bytes.
    switch (type) {
        case KVT_REG_SZ:
        case KVT_REG_BINARY:
            return true;
        case KVT_REG_DWORD:
            return size == 4;
        default:
            return false;
    }
}

}  // namespace

// Opens an existing key. The hive file must exist and hold the tables, and a nonzero `writable`
// opens it for writing.
extern "C" int32_t kvt_reg_open_key(kvt_hive hive, const char* path, int writable, kvt_hkey* out) {
    try {
        return openKey(hive, path, writable != 0, false, out);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

// Always opens for writing, creating the hive file, the tables and any missing keys along the
// path.
extern "C" int32_t kvt_reg_create_key(kvt_hive hive, const char* path, kvt_hkey* out) {
    try {
        return openKey(hive, path, true, true, out);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

// The mutex is not taken here, so a handle must not be closed while another call is using it.
extern "C" int32_t kvt_reg_close_key(kvt_hkey key) {
    if (!alive(key)) return KVT_REG_ERROR_INVALID_HANDLE;
    key->magic = 0;
    sqlite3_close(key->db);
    delete key;
    return 0;
}

extern "C" int32_t kvt_reg_query_value(kvt_hkey key, const char* name, uint32_t* type, uint8_t* data,
                                       uint32_t* size) {
    if (!alive(key)) return KVT_REG_ERROR_INVALID_HANDLE;
    // Data without a size is rejected; with null data and null size, only the type is reported.
    if (data != nullptr && size == nullptr) return KVT_REG_ERROR_INVALID_PARAMETER;
    try {
        std::lock_guard lock(key->mutex);
        return queryValue(key, name, type, data, size);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

extern "C" int32_t kvt_reg_set_value(kvt_hkey key, const char* name, uint32_t type, const uint8_t* data,
                                     uint32_t size) {
    if (!alive(key)) return KVT_REG_ERROR_INVALID_HANDLE;
    // Null data is allowed only with size 0, which stores an empty value, or a single NUL for a
    // string.
    if ((data == nullptr && size != 0) || !acceptedType(type, size)) return KVT_REG_ERROR_INVALID_PARAMETER;
    if (!key->writable) return KVT_REG_ERROR_ACCESS_DENIED;
    try {
        std::lock_guard lock(key->mutex);
        const std::string_view bytes =
            size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
        return setValue(key, name, type, bytes);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

extern "C" int32_t kvt_reg_delete_value(kvt_hkey key, const char* name) {
    if (!alive(key)) return KVT_REG_ERROR_INVALID_HANDLE;
    if (!key->writable) return KVT_REG_ERROR_ACCESS_DENIED;
    try {
        std::lock_guard lock(key->mutex);
        return deleteValue(key, name);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

extern "C" int32_t kvt_reg_enum_value(kvt_hkey key, uint32_t index, char* name, uint32_t* name_size,
                                      uint32_t* type, uint8_t* data, uint32_t* size) {
    if (!alive(key)) return KVT_REG_ERROR_INVALID_HANDLE;
    // The name buffer and its size are required even when only the index is being probed.
    if (name == nullptr || name_size == nullptr || (data != nullptr && size == nullptr)) {
        return KVT_REG_ERROR_INVALID_PARAMETER;
    }
    try {
        std::lock_guard lock(key->mutex);
        return enumValue(key, index, name, name_size, type, data, size);
    } catch (...) {
        return KVT_REG_ERROR_NO_MEMORY;
    }
}

// Copies the hive's file path with its terminator and returns its length. A 20-byte path needs a
// size of at least 21. An unknown hive, a short buffer or an exception gives -1.
extern "C" int kvt_reg_hive_file(kvt_hive hive, char* out, size_t size) {
    if (out == nullptr || size == 0) return -1;
    try {
        const std::string file = kvt_registry::hiveFile(hive);
        if (file.empty() || file.size() + 1 > size) return -1;
        std::memcpy(out, file.c_str(), file.size() + 1);
        return static_cast<int>(file.size());
    } catch (...) {
        return -1;
    }
}
