// The socket library's 32 functions as a table, filled either from the
// library loaded by file name or from the linked library, so that the same
// scenarios run against both.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kvt/platform.h"
#include "kvt/winsock.h"

struct Ws2Api {
#define KVT_WS2_API_SLOT(name, result, parameters) result(*name) parameters;
    KVT_WS2_FUNCTIONS(KVT_WS2_API_SLOT)
#undef KVT_WS2_API_SLOT
};

// Defined by ws2_loaded_api.cpp or ws2_linked_api.cpp.
const Ws2Api& ws2();

// Starts the library for each test and stops it afterwards.
class Ws2Test : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(ws2().WSAStartup(0x0202, &data), 0);
    }
    void TearDown() override { ws2().WSACleanup(); }

    static ws_sockaddr_in address(const char* dotted, uint16_t port) {
        ws_sockaddr_in result{};
        result.sin_family = WS_AF_INET;
        result.sin_port = ws2().htons(port);
        result.sin_addr.s_addr = ws2().inet_addr(dotted);
        return result;
    }
    static const ws_sockaddr* name(const ws_sockaddr_in& address) {
        return reinterpret_cast<const ws_sockaddr*>(&address);
    }
    static uint16_t local_port(SOCKET s) {
        ws_sockaddr_in local{};
        int length = sizeof local;
        EXPECT_EQ(ws2().getsockname(s, reinterpret_cast<ws_sockaddr*>(&local), &length), 0);
        return ws2().ntohs(local.sin_port);
    }
    static void set_dword_option(SOCKET s, int option, DWORD value) {
        ASSERT_EQ(
            ws2().setsockopt(s, WS_SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value),
            0);
    }
    // A UDP socket bound to `dotted`:`port` (port 0: any).
    static SOCKET bound_udp(const char* dotted, uint16_t port = 0) {
        const SOCKET s = ws2().socket(WS_AF_INET, WS_SOCK_DGRAM, WS_IPPROTO_UDP);
        EXPECT_NE(s, INVALID_SOCKET);
        const ws_sockaddr_in local = address(dotted, port);
        EXPECT_EQ(ws2().bind(s, name(local), sizeof local), 0) << ws2().WSAGetLastError();
        return s;
    }
};
