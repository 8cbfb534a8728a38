// The program's link to the host's NetBIOS service: one local connection,
// opened on first use (starting the service when none runs), a reader
// thread that hands replies to their waiters and passes datagrams and
// incoming sessions on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "local_protocol.h"

namespace kvt::netbios {

class ServiceLink {
  public:
    using Handler = std::function<void(const LocalMessage&, int fd)>;
    explicit ServiceLink(Handler unsolicited) : unsolicited_(std::move(unsolicited)) {}
    ~ServiceLink();

    // Sends `request` and waits for its reply; false when the service cannot
    // be reached, ended meanwhile, or `stop` became true (then `interrupt`
    // wakes the wait; the late reply is dropped).
    bool call(LocalMessage& request, LocalMessage& reply, const std::atomic<bool>* stop = nullptr);
    void interrupt();
    bool connected() const;
    // Ends the link for good (the library is unloaded): the reader thread is
    // joined and no new connection is made.
    void close();

  private:
    bool ensureConnected(std::unique_lock<std::mutex>& lock);
    void readLoop(int fd);

    Handler unsolicited_;
    mutable std::mutex mutex_;
    std::condition_variable replied_;
    int fd_ = -1;
    std::uint32_t nextId_ = 1;
    std::uint64_t generation_ = 0;
    bool closed_ = false;
    std::map<std::uint32_t, std::unique_ptr<LocalMessage>> replies_;
    std::set<std::uint32_t> abandoned_;  // ids whose caller stopped waiting
    std::thread reader_;
};

}  // namespace kvt::netbios
