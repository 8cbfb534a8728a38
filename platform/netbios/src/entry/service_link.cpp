#include "service_link.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/netbios.h"
#include "kvt/platform.h"
#include "kvt/posix_net.h"
#include "local_socket.h"

extern char** environ;

namespace kvt::netbios {

namespace {

std::string servicePath() {
    if (const char* path = std::getenv("KVT_NETBIOS_SERVICE"); path != nullptr && *path != 0) return path;
    char folder[4096];
    if (kvt_module_dir(reinterpret_cast<const void*>(&Netbios), folder, sizeof folder) < 0) return {};
    return std::string(folder) + "/kvt-netbiosd";
}

// Starts the service detached from this program: its own session, no
// inherited output (a test runner waiting for the output to end must not
// wait for the service too). It ends by itself when idle.
void startService() {
    const std::string path = servicePath();
    if (path.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The service leaves this program's children at once ("--background":
    // it forks and its first process ends), so no thread of this library has
    // to wait for it and the library can be unloaded while it runs.
    char background[] = "--background";
    char* arguments[] = {const_cast<char*>(path.c_str()), background, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

}  // namespace

ServiceLink::~ServiceLink() {
    close();
}

void ServiceLink::close() {
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        fd = fd_;
        fd_ = -1;
        ++generation_;
        replied_.notify_all();
    }
    if (fd >= 0) kvt_sock_shutdown(fd, 2);
    if (reader_.joinable()) reader_.join();
    if (fd >= 0) kvt_sock_close(fd);
}

void ServiceLink::interrupt() {
    std::lock_guard lock(mutex_);
    replied_.notify_all();
}

bool ServiceLink::connected() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool ServiceLink::ensureConnected(std::unique_lock<std::mutex>& lock) {
    if (fd_ >= 0) return true;
    if (closed_) return false;
    (void)lock;
    int fd = localConnect(ServiceSocketName);
    if (fd < 0) {
        startService();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            Sleep(10);  // the service comes up within milliseconds
            fd = localConnect(ServiceSocketName);
        }
    }
    if (fd < 0) return false;
    if (reader_.joinable()) reader_.join();  // the reader of a connection that ended
    fd_ = fd;
    ++generation_;
    reader_ = std::thread(&ServiceLink::readLoop, this, fd);
    return true;
}

bool ServiceLink::call(LocalMessage& request, LocalMessage& reply, const std::atomic<bool>* stop) {
    std::unique_lock lock(mutex_);
    if (!ensureConnected(lock)) return false;
    request.id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    const std::uint64_t generation = generation_;
    if (localSend(fd_, &request, request.wireSize(), -1) < 0) return false;
    const auto stopped = [&] { return stop != nullptr && stop->load(); };
    replied_.wait(lock, [&] {
        return replies_.count(request.id) != 0 || generation_ != generation || fd_ < 0 || stopped();
    });
    auto found = replies_.find(request.id);
    if (found == replies_.end()) {
        if (stopped() && generation_ == generation) abandoned_.insert(request.id);
        return false;
    }
    reply = *found->second;
    replies_.erase(found);
    return true;
}

void ServiceLink::readLoop(int fd) {
    auto message = std::make_unique<LocalMessage>();
    for (;;) {
        int attached = -1;
        const long got = localReceive(fd, message.get(), sizeof(LocalMessage), &attached);
        if (got <= 0) break;
        if (static_cast<std::size_t>(got) < offsetof(LocalMessage, data) ||
            static_cast<std::size_t>(got) < message->wireSize()) {
            if (attached >= 0) kvt_sock_close(attached);
            continue;
        }
        if (message->type == LocalType::Reply) {
            if (attached >= 0) kvt_sock_close(attached);
            std::lock_guard lock(mutex_);
            if (abandoned_.erase(message->id) != 0) continue;
            replies_[message->id] = std::make_unique<LocalMessage>(*message);
            replied_.notify_all();
        } else {
            unsolicited_(*message, attached);
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (fd_ == fd) {
            kvt_sock_close(fd);
            fd_ = -1;
        }
        ++generation_;
        abandoned_.clear();
        replied_.notify_all();
    }
    // Tells the waiters for incoming sessions that none will come (outside
    // the lock: the handler takes the engine's lock).
    LocalMessage ended;
    ended.type = LocalType::Reply;
    unsolicited_(ended, -1);
}

}  // namespace kvt::netbios
