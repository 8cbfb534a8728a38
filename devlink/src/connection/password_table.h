// The device passwords of the process (KLTCP_SetDevicePassword), by device
// name (compared exactly). Which password a connection's log-in uses is part
// of the connection's state, kept by the connection owner as a PasswordUse.
//
// Every access waits at most 2000 ms for the table's mutex; when that fails
// nothing is changed or found. Passwords live in this process's memory only:
// they are wiped when they are replaced or removed, and when the library ends.
#pragma once

#include <kvt/common/bounded_wait_mutex.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>


namespace kltcp {

// The password a connection's log-in uses: the entry of `name` as it was when
// NetCall opened the connection. A new password for the entry carries over;
// once the entry is removed the use ends, also when the name gets a password
// again later (that is a new entry).
struct PasswordUse {
    std::string name;
    std::uint64_t entry = 0;
};

class PasswordTable {
  public:
    static constexpr std::chrono::milliseconds LockWait{2000};
    static constexpr std::size_t MaxNameLength = 16;

    PasswordTable() = default;
    ~PasswordTable();
    PasswordTable(const PasswordTable&) = delete;
    PasswordTable& operator=(const PasswordTable&) = delete;

    // The process's table. It lives from the library's start to the end of
    // the process (the library's end empties it), so that late callers never
    // meet a destroyed mutex.
    static PasswordTable& instance();

    // Sets the password of `name`; a missing or empty password removes the
    // name's entry. Names that are empty or longer than 16 characters are
    // ignored (KLTCP_ERR_RANGE); KLTCP_ERR_SYNC when the table cannot be
    // locked; else 0.
    std::int32_t setPassword(std::string_view name, const char* password);
    // The use of the name's entry for a connection opened now; nothing when
    // the name has no entry or the table cannot be locked.
    std::optional<PasswordUse> useOf(std::string_view name);
    // The password of a use (the empty text for an entry without one);
    // nothing when its entry is gone or the table cannot be locked. The caller
    // wipes the copy after use.
    std::optional<std::string> passwordOf(const PasswordUse& use);
    // Removes every entry (the library's end).
    void clear();

  private:
    struct Entry {
        std::uint64_t serial = 0;  // tells a new entry of a name from the one before
        std::string password;
    };

    kvt::BoundedWaitMutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t nextSerial_ = 1;
};

// Overwrites the characters of a secret before its memory is given back.
void wipeSecret(std::string& secret) noexcept;

}  // namespace kltcp
