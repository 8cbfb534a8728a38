#include "lifecycle/library_lifecycle.h"

#include <atomic>

#include "connection/connection_owner.h"
#include "connection/password_table.h"
#include "discovery/discovery_context.h"
#include "lifecycle/device_link.h"

namespace kltcp {
namespace {

std::atomic<HANDLE> heap{nullptr};

}  // namespace

void startLibrary() noexcept {
    try {
        heap = GetProcessHeap();
        DeviceLink::instance();
        Discovery::instance();
        PasswordTable::instance();
    } catch (...) {
        // Out of memory while loading: every object is made again on first use.
    }
}

void endLibrary() noexcept {
    try {
        // The connections first, while the socket library is still there.
        ConnectionOwner::instance().closeAll();
        DeviceLink::instance().end();
        PasswordTable::instance().clear();
    } catch (...) {
        // Nothing may escape from the unload.
    }
}

HANDLE processHeap() noexcept {
    if (HANDLE known = heap.load(); known != nullptr) return known;
    heap = GetProcessHeap();
    return heap;
}

}  // namespace kltcp
