// The NetBIOS side of a simulator: for every device in NetBIOS mode its name
// on its adapter, the group name (once per adapter, shared by the devices),
// the listen for sessions and the datagram receivers, each on a thread of
// its own, and one thread per open session.
#pragma once

#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datagram_server.h"
#include "search_answers.h"
#include "session_server.h"
#include "station.h"

namespace kvt::devsim::netbios {

class NetbiosService {
  public:
    NetbiosService(const Dispatcher& dispatcher, StopSignal& stop, const LogSink& log)
        : context_{dispatcher, stop, log}, searches_(stop) {}
    ~NetbiosService() { join(); }
    NetbiosService(const NetbiosService&) = delete;
    NetbiosService& operator=(const NetbiosService&) = delete;

    // Takes a device in NetBIOS mode (the others are left alone).
    void add(Device& device);
    // Adds the names and starts serving; false (and nothing left registered)
    // when a name cannot be added.
    bool start(std::string& error);
    // After the stop signal: ends every thread and deletes the names.
    void join();

  private:
    void listen(Station& station, Ready& ready);
    // Starts a serving thread; `count` is told when it is ready.
    template <class Serve>
    void spawn(const std::shared_ptr<std::latch>& count, Serve serve);
    void reap_sessions();
    void delete_names();

    ServiceContext context_;
    SearchAnswers searches_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::map<uint8_t, uint8_t> groups_;  // adapter: group name number
    std::vector<std::thread> threads_;
    struct SessionThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex sessions_mutex_;
    std::vector<SessionThread> sessions_;
    bool joined_ = false;
};

}  // namespace kvt::devsim::netbios
