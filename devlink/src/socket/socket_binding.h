// The binding table of the platform socket library: the library is loaded by
// file name and each socket function is looked up by name the first time it is
// called. A lookup is done once per slot, whether it finds the function or not;
// a call through a slot that has no function is not made and yields 0 (or a
// null pointer).
#pragma once

#include <kvt/winsock.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "socket/library_loader.h"

namespace kltcp {

enum class SocketFunction : std::uint8_t {
#define KLTCP_SOCKET_FUNCTION_ENUM(name, ret, params) name,
    KVT_WS2_FUNCTIONS(KLTCP_SOCKET_FUNCTION_ENUM)
#undef KLTCP_SOCKET_FUNCTION_ENUM
        Count
};

inline constexpr std::size_t SocketFunctionCount = static_cast<std::size_t>(SocketFunction::Count);

// Marks a slot whose lookup has been done (found or not).
inline constexpr std::uint16_t BindMarker = 3456;

// The socket library's file name, looked for in the device link library's own folder.
inline constexpr const char* SocketLibraryFileName = "libws2_32.so";

const char* socketFunctionName(SocketFunction function);

class SocketBinding {
public:
    // Loads the library at `libraryPath` at once; a missing file leaves the
    // module empty and every bound call yields 0 without being made.
    SocketBinding(std::string libraryPath, LibraryLoader& loader);
    ~SocketBinding();
    SocketBinding(const SocketBinding&) = delete;
    SocketBinding& operator=(const SocketBinding&) = delete;

    bool loaded() const { return module_ != nullptr; }
    const std::string& libraryPath() const { return libraryPath_; }

    // The function's address (looked up on first use), or nullptr.
    void* resolve(SocketFunction function);
    // Looks up every slot not yet looked up; true when the module is loaded
    // and every function was found.
    bool bindAll();

    // Use counter: the first acquire loads the module, the last release frees it.
    void acquire();
    void release();

#define KLTCP_SOCKET_FUNCTION_CALL(name, ret, params)                                   \
    template <class... Args>                                                            \
    ret name(Args... args) {                                                            \
        auto function = reinterpret_cast<ret(*) params>(resolve(SocketFunction::name)); \
        if (function == nullptr) return std::type_identity_t<ret>{};                    \
        return function(args...);                                                       \
    }
    KVT_WS2_FUNCTIONS(KLTCP_SOCKET_FUNCTION_CALL)
#undef KLTCP_SOCKET_FUNCTION_CALL

private:
    struct Slot {
        std::atomic<void*> address{nullptr};
        std::atomic<std::uint16_t> marker{0};
    };

    std::string libraryPath_;
    LibraryLoader& loader_;
    std::atomic<void*> module_{nullptr};
    std::uint32_t useCount_ = 0;
    std::mutex useMutex_;
    std::array<Slot, SocketFunctionCount> slots_{};
};

}  // namespace kltcp
