/*
 * Registers a name on its adapter for each NetBIOS-mode device, plus one group name per adapter,
 * then runs the threads that serve them. add() runs for each device before start(). start()
 * registers all names in parallel and deletes them all if any fails. It then spawns one group
 * datagram thread per adapter, plus one device datagram thread and kListens listens per station.
 * It waits on a shared latch until each thread has its first command pending. Each accepted listen
 * adds a session thread to sessions_ under sessions_mutex_. join(), after the stop signal, ends
 * all threads and deletes the names.
 */
#include "netbios_service.h"

#include <chrono>
#include <future>

#include "kvt/devsim/netbios_mode.h"
#include "netbios_flash.h"

namespace kvt::devsim::netbios {
namespace {

// Pause after a failed listen before posting another, so a lasting error does not spin.
constexpr uint32_t kRetryPauseMs = 200;
// Listens each device keeps waiting, so that calls in quick succession find one.
constexpr int kListens = 3;
// The longest wait for the serving threads to have their commands waiting.
constexpr auto kReadyLimit = std::chrono::seconds(10);

// Shows the name with its blank padding, e.g. 'DEV1' followed by twelve spaces.
std::string name_problem(const Name& name, uint8_t lana, uint8_t code) {
    return "NetBIOS name '" + std::string(name.begin(), name.end()) + "' on adapter " + std::to_string(lana) +
           ": return code " + std::to_string(code);
}

}  // namespace

void NetbiosService::add(Device& device) {
    if (!device.config().netbios) return;
    install_netbios_flash(device);
    stations_.push_back(std::make_unique<Station>(device));
}

template <class Serve>
void NetbiosService::spawn(const std::shared_ptr<std::latch>& count, Serve serve) {
    // The latch is held by shared pointer in each thread, so it outlives a start() that gave up
    // waiting.
    threads_.emplace_back([serve = std::move(serve), count] {
        // Ready's destructor counts down if `serve` returns before posting a command, so the latch
        // never waits on an ended thread.
        Ready told([count] { count->count_down(); });
        serve(told);
    });
}

bool NetbiosService::start(std::string& error) {
    if (stations_.empty()) return true;
    // Every registration waits for the network's objections: all at once.
    std::vector<std::future<uint8_t>> added;
    for (auto& station : stations_) {
        // Each registration waits for the network's objections on its own thread; the Station
        // stays put because unique_ptr holds it.
        added.push_back(std::async(std::launch::async, [&station = *station] {
            uint8_t number = 0;
            const uint8_t code = add_name(station.lana(), station.name(), false, number);
            if (code == NRC_GOODRET) station.set_number(number);
            return code;
        }));
    }
    // emplace skips adapters already present: stations on adapters 0, 0 and 1 give two group
    // entries.
    for (auto& station : stations_) groups_.emplace(station->lana(), 0);
    std::map<uint8_t, std::future<uint8_t>> grouped;
    for (auto& [lana, number] : groups_) {
        // The task writes the group number straight into its map entry; map nodes do not move, so
        // the reference stays valid.
        grouped.emplace(lana, std::async(std::launch::async, [lana, &number] {
            return add_name(lana, padded_name(kNetbiosGroupName), true, number);
        }));
    }
    bool all = true;
    for (size_t i = 0; i < stations_.size(); ++i) {
        // Every future is waited for even after a failure, so no registration is still running
        // when delete_names runs; only the first failure is reported.
        const uint8_t code = added[i].get();
        if (code != NRC_GOODRET && all) {
            error = name_problem(stations_[i]->name(), stations_[i]->lana(), code);
            all = false;
        }
    }
    for (auto& [lana, future] : grouped) {
        const uint8_t code = future.get();
        if (code != NRC_GOODRET && all) {
            error = name_problem(padded_name(kNetbiosGroupName), lana, code);
            all = false;
        }
        // A group name that failed to register is dropped, so delete_names does not delete it.
        if (code != NRC_GOODRET) groups_.erase(lana);
    }
    if (!all) {
        delete_names();
        return false;
    }
    // Started before the serving threads, which queue answers on it.
    searches_.start();
    // Shared with the threads: a start that gives up leaves them counting down.
    const auto ready =
        std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(groups_.size() + stations_.size() * (1 + kListens)));
    for (auto& [lana, number] : groups_) {
        std::vector<Station*> members;
        for (auto& station : stations_) {
            if (station->lana() == lana) members.push_back(station.get());
        }
        spawn(ready, [this, lana = lana, number = number, members](Ready& told) {
            serve_group_datagrams(lana, number, members, searches_, context_, told);
        });
    }
    for (auto& station : stations_) {
        std::vector<Station*> neighbours;
        for (auto& other : stations_) {
            if (other != station && other->lana() == station->lana()) neighbours.push_back(other.get());
        }
        spawn(ready, [this, &station = *station, neighbours](Ready& told) {
            serve_device_datagrams(station, neighbours, searches_, context_, told);
        });
        for (int listen = 0; listen < kListens; ++listen) {
            spawn(ready, [this, &station = *station](Ready& told) { this->listen(station, told); });
        }
    }
    // Every receive and listen waits before the simulator reports itself started.
    const auto limit = std::chrono::steady_clock::now() + kReadyLimit;
    while (!ready->try_wait() && std::chrono::steady_clock::now() < limit) context_.stop.wait_ms(5);
    if (!ready->try_wait()) {
        error = "the NetBIOS receives and listens did not start";
        return false;
    }
    return true;
}

void NetbiosService::listen(Station& station, Ready& ready) {
    while (!context_.stop.triggered()) {
        // A fresh block each round, since run_until adds ASYNCH and its event to the previous one.
        NCB ncb{};
        ncb.ncb_command = NCBLISTEN;
        ncb.ncb_lana_num = station.lana();
        std::copy(station.name().begin(), station.name().end(), ncb.ncb_name);
        // "*" as the call name accepts a session from any caller.
        const Name anyone = padded_name("*");
        std::copy(anyone.begin(), anyone.end(), ncb.ncb_callname);
        // Each listen round calls now() again; only the first call counts the latch down.
        const uint8_t code = run_until(ncb, [this] { return context_.stop.triggered(); }, [&] { ready.now(); });
        if (context_.stop.triggered()) {
            // A listen that completed as the stop arrived has opened a session, which is hung up
            // here.
            if (code == NRC_GOODRET) hang_up(station.lana(), ncb.ncb_lsn);
            return;
        }
        if (code != NRC_GOODRET) {
            if (context_.log) context_.log(station.device().name() + ": NetBIOS listen: return code " + std::to_string(code));
            // A false from wait_ms ends the thread instead of retrying.
            if (!context_.stop.wait_ms(kRetryPauseMs)) return;
            continue;
        }
        Name caller;
        std::copy(ncb.ncb_callname, ncb.ncb_callname + NCBNAMSZ, caller.begin());
        const auto session = station.open_session(ncb.ncb_lsn, caller);
        // Joins finished session threads before adding one, so sessions_ does not keep growing
        // with ended ones.
        reap_sessions();
        // Set only after serve_session returns, so reap_sessions joins only threads that are about
        // to end.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(sessions_mutex_);
        sessions_.push_back({std::thread([this, &station, session, done] {
                                 serve_session(station, session, context_);
                                 *done = true;
                             }),
                             done});
    }
}

// Joins the session threads that have ended.
void NetbiosService::reap_sessions() {
    std::lock_guard lock(sessions_mutex_);
    std::erase_if(sessions_, [](SessionThread& session) {
        if (!*session.done) return false;
        session.thread.join();
        return true;
    });
}

void NetbiosService::join() {
    // The destructor calls it too; a second call does nothing.
    if (joined_) return;
    joined_ = true;
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    {
        std::lock_guard lock(sessions_mutex_);
        for (auto& session : sessions_) {
            if (session.thread.joinable()) session.thread.join();
        }
        sessions_.clear();
    }
    searches_.join();
    delete_names();
}

void NetbiosService::delete_names() {
    for (auto& station : stations_) {
        // A number of 0 marks a station whose name was never added.
        if (station->number() != 0) delete_name(station->lana(), station->name());
        station->set_number(0);
    }
    for (const auto& [lana, number] : groups_) delete_name(lana, padded_name(kNetbiosGroupName));
    groups_.clear();
}

}  // namespace kvt::devsim::netbios
