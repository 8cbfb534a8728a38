/*
 * Keeps device passwords by name under a mutex taken with a bounded wait. Each new entry of a name
 * gets its own serial, so a PasswordUse taken by useOf finds its password through passwordOf only
 * while that same entry exists.
 */
#include "connection/password_table.h"

#include <kltcp20_status.h>
#include <openssl/crypto.h>

#include <mutex>

#include "lifecycle/immortal.h"

namespace kltcp {

void wipeSecret(std::string& secret) noexcept {
    // Not a plain fill, which the compiler may drop for memory about to be freed.
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

PasswordTable::~PasswordTable() {
    for (auto& [name, entry] : entries_) wipeSecret(entry.password);
}

PasswordTable& PasswordTable::instance() {
    static Immortal<PasswordTable> table;
    return table.get();
}

std::int32_t PasswordTable::setPassword(std::string_view name, const char* password) {
    if (name.empty() || name.size() > MaxNameLength) return KLTCP_ERR_RANGE;
    const std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return KLTCP_ERR_SYNC;
    // A null or empty password removes the entry; removing a name that has no entry changes
    // nothing and still returns 0.
    const bool remove = password == nullptr || password[0] == '\0';
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        wipeSecret(found->second.password);
        if (remove) {
            entries_.erase(found);
        } else {
            found->second.password = password;
        }
    } else if (!remove) {
        // Example: a name whose entry had serial 3 is removed and then set again, so it gets
        // serial 4; a use that carries 3 then finds nothing in passwordOf.
        entries_.emplace(std::string(name), Entry{nextSerial_++, password});
    }
    return KLTCP_OK;
}

std::optional<PasswordUse> PasswordTable::useOf(std::string_view name) {
    const std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return std::nullopt;
    const auto found = entries_.find(name);
    if (found == entries_.end()) return std::nullopt;
    return PasswordUse{found->first, found->second.serial};
}

std::optional<std::string> PasswordTable::passwordOf(const PasswordUse& use) {
    const std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return std::nullopt;
    const auto found = entries_.find(use.name);
    if (found == entries_.end() || found->second.serial != use.entry) return std::nullopt;
    return found->second.password;
}

void PasswordTable::clear() {
    const std::unique_lock lock(mutex_, LockWait);
    if (!lock.owns_lock()) return;
    for (auto& [name, entry] : entries_) wipeSecret(entry.password);
    entries_.clear();
}

}  // namespace kltcp
