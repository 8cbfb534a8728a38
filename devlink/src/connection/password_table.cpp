#include "connection/password_table.h"

namespace kltcp {

PasswordTable& PasswordTable::instance() {
    static PasswordTable table;
    return table;
}

void PasswordTable::setPassword(std::string_view name, const char* password) {
    if (name.empty() || name.size() > MaxNameLength) return;
    std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return;
    const bool remove = password == nullptr || password[0] == '\0';
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        if (remove) {
            entries_.erase(found);
        } else {
            found->second.password = password;
        }
    } else if (!remove) {
        entries_.emplace(std::string(name), Entry{NoConnection, password});
    }
}

void PasswordTable::recordConnection(std::string_view name, ConnectionHandle connection) {
    std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return;
    if (const auto found = entries_.find(name); found != entries_.end())
        found->second.connection = connection;
}

std::optional<std::string> PasswordTable::passwordFor(ConnectionHandle connection) {
    std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return std::nullopt;
    for (const auto& [name, entry] : entries_) {
        if (entry.connection == connection) return entry.password;
    }
    return std::nullopt;
}

}  // namespace kltcp
