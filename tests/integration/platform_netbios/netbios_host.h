// A far host of the NetBIOS tests: the agent program in a network namespace
// of its own, joined to the test's bridge by a veth pair, driven through its
// standard input and output. Only inside scripts/isolated.sh.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kvt::test {

class NetbiosHost {
  public:
    NetbiosHost(std::string bridgePort, std::string address) : port_(std::move(bridgePort)), address_(std::move(address)) {}
    ~NetbiosHost();
    NetbiosHost(const NetbiosHost&) = delete;
    NetbiosHost& operator=(const NetbiosHost&) = delete;

    bool start(const std::string& bridge, std::string& error);
    // Sends a command and waits for its answer (empty after `limit`).
    std::string ask(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Starts a command; its answer is read by `answer`.
    int begin(const std::string& command);
    std::string answer(int id, std::chrono::milliseconds limit = std::chrono::seconds(15));

    // Runs a shell command on the far host; its output (and error output).
    std::string runThere(const std::string& command) const;

  private:
    std::string readLine(std::chrono::milliseconds limit);
    std::string port_, address_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int nextId_ = 1;
    std::string pending_;
    std::vector<std::string> early_;
};

}  // namespace kvt::test
