// WSAStartup / WSACleanup and the last error.
#include <atomic>
#include <cstring>

#include "errors.h"
#include "functions.h"
#include "socket_access.h"

namespace kvt::ws2 {
namespace {

constexpr WORD kHighestVersion = 0x0202;  // 2.2: low byte major, high byte minor
std::atomic<int> startup_count{0};

constexpr unsigned major_of(WORD version) {
    return version & 0xFFu;
}
constexpr unsigned minor_of(WORD version) {
    return version >> 8;
}

// Versions compare by major number first.
constexpr bool below(WORD version, WORD other) {
    return major_of(version) != major_of(other) ? major_of(version) < major_of(other)
                                                : minor_of(version) < minor_of(other);
}

// Copies a text with its terminator into a field, writing nothing past the text.
template <size_t N, size_t M>
void put_text(char (&field)[N], const char (&text)[M]) {
    static_assert(M <= N);
    std::memcpy(field, text, M);
}

}  // namespace

bool started() {
    return startup_count.load() > 0;
}

int WSAStartup_impl(WORD version_requested, LPWSADATA data) {
    if (data == nullptr) return WSAEFAULT;
    const bool supported = !below(version_requested, 0x0101);  // 1.1 and later
    // Fields are written one by one: callers that hand in a smaller block than
    // this structure (the information block is sometimes sized by hand) keep
    // the bytes after the status text.
    data->wVersion =
        supported && below(version_requested, kHighestVersion) ? version_requested : kHighestVersion;
    data->wHighVersion = kHighestVersion;
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    data->lpVendorInfo = nullptr;
    put_text(data->szDescription, "kvt socket library 2.2");
    put_text(data->szSystemStatus, "Running");
    if (!supported) return WSAVERNOTSUPPORTED;
    ++startup_count;
    return 0;
}

int WSACleanup_impl() {
    int count = startup_count.load();
    do {
        if (count == 0) return fail(WSANOTINITIALISED);
    } while (!startup_count.compare_exchange_weak(count, count - 1));
    return 0;
}

int WSAGetLastError_impl() {
    return last_error();
}

}  // namespace kvt::ws2
