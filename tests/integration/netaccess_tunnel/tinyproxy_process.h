// tinyproxy, an independent HTTP CONNECT proxy from Debian, run as a child of
// the test on loopback with Basic authentication. What it was asked for and
// what it let through are read from its log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kvt/test/temp_folder.h"

namespace netvan::test {

class TinyproxyProcess {
  public:
    // Starts tinyproxy demanding `user`/`password`; port() is 0 when it is
    // not installed or did not start.
    TinyproxyProcess(const std::string& user, const std::string& password);
    ~TinyproxyProcess();
    TinyproxyProcess(const TinyproxyProcess&) = delete;
    TinyproxyProcess& operator=(const TinyproxyProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // The host:port of every CONNECT request that reached it.
    std::vector<std::string> requested() const;
    // The connections it opened to a target.
    int established() const;

  private:
    std::string log() const;

    kvt::test::TempFolder folder_{"kvt-tinyproxy"};
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace netvan::test
