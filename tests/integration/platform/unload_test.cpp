// The socket library can be unloaded after use: its I/O thread ends before its
// code goes away, and nothing it made is left behind.
#include <gtest/gtest.h>

#include "kvt/platform.h"
#include "kvt/winsock.h"
#include "kvt/test/library_symbol.h"

namespace {

using kvt::test::bound;

TEST(SocketLibrary, UnloadsCleanlyAfterUse) {
    // Loaded by file name so that it can be freed at the end; every function is looked up through
    // `bound` rather than linked.
    void* library = kvt_library_load(KVT_BIN_DIR "/libws2_32.so");
    ASSERT_NE(library, nullptr);
    auto startup = bound<int (*)(WORD, LPWSADATA)>(library, "WSAStartup");
    auto cleanup = bound<int (*)()>(library, "WSACleanup");
    auto open_socket = bound<SOCKET (*)(int, int, int)>(library, "socket");
    auto close_socket = bound<int (*)(SOCKET)>(library, "closesocket");
    auto create_event = bound<WSAEVENT (*)()>(library, "WSACreateEvent");
    auto close_event = bound<BOOL (*)(WSAEVENT)>(library, "WSACloseEvent");
    auto control = bound<int (*)(SOCKET, DWORD, void*, DWORD, void*, DWORD, DWORD*, LPWSAOVERLAPPED,
                                 LPWSAOVERLAPPED_COMPLETION_ROUTINE)>(library, "WSAIoctl");
    auto last_error = bound<int (*)()>(library, "WSAGetLastError");

    WSADATA data{};
    // 0x0202 asks for version 2.2.
    ASSERT_EQ(startup(0x0202, &data), 0);
    const SOCKET s = open_socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = create_event();
    DWORD returned = 0;
    // A pending request puts the I/O thread to work.
    ASSERT_EQ(control(s, WS_SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &returned, &overlapped, nullptr),
              SOCKET_ERROR);
    ASSERT_EQ(last_error(), WSA_IO_PENDING);
    // Closing the socket while the request is pending ends that request.
    ASSERT_EQ(close_socket(s), 0);
    // A zero wait: the event must already be set by the time closesocket returns.
    EXPECT_EQ(kvt_event_wait(static_cast<kvt_event_t>(overlapped.hEvent), 0), KVT_WAIT_OBJECT_0);
    // Internal holds the request's completion status, here the abort.
    EXPECT_EQ(overlapped.Internal, static_cast<uintptr_t>(WSA_OPERATION_ABORTED));
    close_event(overlapped.hEvent);
    // Cleanup must succeed before the library is freed.
    EXPECT_EQ(cleanup(), 0);

    kvt_library_free(library);
    // Once the library is freed, the lookup must no longer find WSAIoctl in the process.
    EXPECT_EQ(kvt_loaded_symbol("WSAIoctl"), nullptr);
}

}  // namespace
