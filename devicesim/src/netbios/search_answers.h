// The answers to a group search: a device sends its answer to the searching
// name at once and again every kSearchRepeatMs until that name acknowledges
// it (datagram 2) or kSearchRepeats answers went out. A client takes one
// datagram per receive it has posted, and datagrams that find no receive are
// lost, so the answers of many devices reach it one after the other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../stop_signal.h"
#include "station.h"

namespace kvt::devsim::netbios {

class SearchAnswers {
  public:
    explicit SearchAnswers(StopSignal& stop) : stop_(stop) {}
    ~SearchAnswers() { join(); }

    void start();
    // Ends once the stop signal was triggered.
    void join();

    // `station` answers the search of `searcher`, starting after `delay_ms`.
    void answer(Station& station, const Name& searcher, uint32_t delay_ms);
    void acknowledged(const Station& station, const Name& searcher);

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Station* station;
        Name searcher;
        Clock::time_point due;
        uint32_t left;
    };
    void run();

    StopSignal& stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> pending_;
    std::thread thread_;
};

}  // namespace kvt::devsim::netbios
