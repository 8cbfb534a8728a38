/*
 * Runs tinyproxy as a child process on a free loopback port with Basic authentication, from a
 * configuration file and log in a temporary folder. The constructor writes the configuration,
 * spawns the program in the foreground and polls until the port accepts or the child ends; port_
 * is set only on success, so a port of 0 means tinyproxy did not start. The destructor terminates
 * and reaps the child. requested() and established() parse the log again on each call, so they
 * show what was logged up to that moment.
 */
#include "tinyproxy_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Lets posix_spawnp hand the test's own environment to tinyproxy.
extern char** environ;

namespace netvan::test {

namespace {

// A port free on loopback a moment ago (inside the test's own namespace
// nothing else takes it meanwhile).
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    // Binding to port 0 lets the kernel choose a port, and getsockname reads it back; if either
    // call fails the result is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

TinyproxyProcess::TinyproxyProcess(const std::string& user, const std::string& password) {
    const std::uint16_t port = freeLoopbackPort();
    // On failure here pid_ stays -1 and port_ stays 0, so the destructor does nothing.
    if (folder_.path().empty() || port == 0) return;
    std::ofstream(folder_.file("tinyproxy.conf")) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\n"
                                                  << "MaxClients 16\nLogLevel Connect\nLogFile \""
                                                  << folder_.file("tinyproxy.log") << "\"\nBasicAuth " << user << ' '
                                                  << password << "\nAllow 127.0.0.1\n";
    std::string program = "tinyproxy";
    std::string foreground = "-d";
    std::string configOption = "-c";
    std::string config = folder_.file("tinyproxy.conf");
    // posix_spawnp needs non-const char*, so each argument is a local string whose data() stays
    // valid through the call.
    char* argv[] = {program.data(), foreground.data(), configOption.data(), config.data(), nullptr};
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        return;
    }
    // Ready once it accepts; a child that ended never will.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (accepts(port)) {
            port_ = port;
            return;
        }
        int status = 0;
        // A child that has already ended is reaped here, and pid_ is cleared so the destructor
        // never signals a reused pid.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TinyproxyProcess::~TinyproxyProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Retried on EINTR so the child is always reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string TinyproxyProcess::log() const {
    std::ostringstream text;
    // A missing log file yields an empty string.
    text << std::ifstream(folder_.file("tinyproxy.log")).rdbuf();
    return text.str();
}

std::vector<std::string> TinyproxyProcess::requested() const {
    std::vector<std::string> targets;
    std::istringstream lines(log());
    const std::string marker = "): CONNECT ";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        const auto start = at + marker.size();
        targets.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return targets;
}

int TinyproxyProcess::established() const {
    std::istringstream lines(log());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Established connection to host") != std::string::npos) ++count;
    return count;
}

}  // namespace netvan::test
