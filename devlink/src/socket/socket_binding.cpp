/*
 * Loads the socket library through the loader and fills one lookup slot per socket function on
 * demand; acquire and release count users, so the last release unloads the module and clears every
 * slot for a fresh lookup.
 */
#include "socket/socket_binding.h"

namespace kltcp {
namespace {

// Built from the same function list as the SocketFunction enum, so an enum value indexes its own
// name.
constexpr std::array<const char*, SocketFunctionCount> functionNames = {
#define KLTCP_SOCKET_FUNCTION_NAME(name, ret, params) #name,
    KVT_WS2_FUNCTIONS(KLTCP_SOCKET_FUNCTION_NAME)
#undef KLTCP_SOCKET_FUNCTION_NAME
};

}  // namespace

const char* socketFunctionName(SocketFunction function) {
    return functionNames[static_cast<std::size_t>(function)];
}

SocketBinding::SocketBinding(std::string libraryPath, LibraryLoader& loader)
    : libraryPath_(std::move(libraryPath)), loader_(loader) {
    if (!libraryPath_.empty()) module_ = loader_.load(libraryPath_);
}

SocketBinding::~SocketBinding() {
    if (void* module = module_.exchange(nullptr)) loader_.unload(module);
}

void* SocketBinding::resolve(SocketFunction function) {
    void* module = module_.load(std::memory_order_acquire);
    // Without a module the slot stays unmarked, so a call made after acquire loads the library
    // still looks the function up.
    if (module == nullptr) return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(function)];
    if (slot.marker.load(std::memory_order_acquire) == BindMarker) {
        return slot.address.load(std::memory_order_relaxed);
    }
    // Two threads may look the same slot up at once; both store the same
    // address, and the marker is written after it.
    void* address = loader_.symbol(module, socketFunctionName(function));
    slot.address.store(address, std::memory_order_relaxed);
    // The release store pairs with the acquire load of the marker above, so a reader that sees the
    // marker also sees the address.
    slot.marker.store(BindMarker, std::memory_order_release);
    return address;
}

bool SocketBinding::bindAll() {
    bool complete = loaded();
    for (std::size_t i = 0; i < SocketFunctionCount; ++i) {
        if (resolve(static_cast<SocketFunction>(i)) == nullptr) complete = false;
    }
    return complete;
}

void SocketBinding::acquire() {
    std::lock_guard lock(useMutex_);
    if (useCount_++ == 0 && module_ == nullptr && !libraryPath_.empty()) module_ = loader_.load(libraryPath_);
}

void SocketBinding::release() {
    std::lock_guard lock(useMutex_);
    // A release without a matching acquire does nothing; the count never drops below zero.
    if (useCount_ == 0 || --useCount_ != 0) return;
    if (void* module = module_.exchange(nullptr)) loader_.unload(module);
    for (Slot& slot : slots_) {
        slot.marker = 0;
        slot.address = nullptr;
    }
}

}  // namespace kltcp
