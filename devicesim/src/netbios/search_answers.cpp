/*
 * One thread sends each pending search answer when it falls due. It repeats every kSearchRepeatMs
 * until the repeats run out or acknowledged() removes the entry. answer() and acknowledged()
 * change pending_ under mutex_ from other threads. run() collects the due entries under the lock
 * and sends them with it released.
 */
#include "search_answers.h"

#include <algorithm>

#include "datagram_answers.h"

namespace kvt::devsim::netbios {
namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(100);

}  // namespace

void SearchAnswers::start() {
    thread_ = std::thread([this] { run(); });
}

void SearchAnswers::join() {
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SearchAnswers::answer(Station& station, const Name& searcher, uint32_t delay_ms) {
    std::lock_guard lock(mutex_);
    for (Pending& pending : pending_) {
        if (pending.station == &station && pending.searcher == searcher) {
            // A repeated search keeps the earlier due time and only refills the count.
            pending.left = kSearchRepeats;  // a new search: answered afresh
            return;
        }
    }
    pending_.push_back({&station, searcher, Clock::now() + std::chrono::milliseconds(delay_ms), kSearchRepeats});
    changed_.notify_all();
}

void SearchAnswers::acknowledged(const Station& station, const Name& searcher) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const Pending& p) { return p.station == &station && p.searcher == searcher; });
}

void SearchAnswers::run() {
    std::unique_lock lock(mutex_);
    while (!stop_.triggered()) {
        const auto now = Clock::now();
        // Wakes at least every kStopPoll to look at the stop signal, and sooner when an answer
        // falls due.
        auto wake = now + kStopPoll;
        std::vector<Pending> due;
        for (Pending& pending : pending_) {
            if (pending.due <= now) {
                due.push_back(pending);
                // The copy is taken before counting down; an entry that reaches 0 here is erased
                // below after its last send was collected.
                --pending.left;
                pending.due = now + std::chrono::milliseconds(kSearchRepeatMs);
            }
            wake = std::min(wake, pending.due);
        }
        std::erase_if(pending_, [](const Pending& p) { return p.left == 0; });
        // Sends run unlocked, so a slow send does not hold up answer() or acknowledged().
        lock.unlock();
        for (const Pending& pending : due) {
            Station& station = *pending.station;
            // A device dropping datagrams or away for a restart still uses up the repeat.
            if (station.device().faults().get().drop_datagrams || station.device().restart().away()) continue;
            const auto bytes = search_answer(station.device());
            send_datagram(station.lana(), station.number(), pending.searcher, bytes);
        }
        lock.lock();
        changed_.wait_until(lock, wake);
    }
}

}  // namespace kvt::devsim::netbios
