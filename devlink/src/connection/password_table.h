// The device passwords of the process (KLTCP_SetDevicePassword) with the
// connection last opened for each device name, by which a log-in finds the
// password of a connection. NetCall records its connections here.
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

#include "net/net_manager.h"

namespace kltcp {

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
    // After NetCall connected `name`: the connection is noted in the name's
    // entry when the name has one (names compared exactly).
    // Any other entry that still held the same handle lets it go.
    void recordConnection(std::string_view name, ConnectionHandle connection);
    // The connection was closed: no entry answers for it any more, so a later
    // connection that gets the same handle never meets this password.
    void forgetConnection(ConnectionHandle connection);
    // The password of the entry whose connection is `connection` (the empty
    // text for an entry without one); nothing without such an entry or when
    // the table cannot be locked. The caller wipes the copy after use.
    std::optional<std::string> passwordFor(ConnectionHandle connection);
    // Removes every entry (the library's end).
    void clear();

  private:
    struct Entry {
        ConnectionHandle connection = NoConnection;
        std::string password;
    };

    kvt::BoundedWaitMutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

// Overwrites the characters of a secret before its memory is given back.
void wipeSecret(std::string& secret) noexcept;

}  // namespace kltcp
