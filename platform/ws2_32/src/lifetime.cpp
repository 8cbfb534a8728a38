// The library's process-wide objects: the socket table and the I/O engine.
//
// They are made on first use. When the library is unloaded (or the process
// ends) the I/O thread is stopped before the code goes away; the objects are
// destroyed too when no socket is left open. With sockets still open they are
// kept, because at process exit other libraries' clean-up may still close
// them after this library's clean-up has run; a late call recreates what it
// needs.
#include <atomic>
#include <mutex>

#include "io_engine.h"
#include "socket_record.h"

namespace kvt::ws2 {
namespace {

std::mutex lifetime_mutex;
std::atomic<SocketTable*> table{nullptr};
std::atomic<IoEngine*> engine{nullptr};

template <typename Object>
Object& made_on_first_use(std::atomic<Object*>& slot) {
    Object* object = slot.load(std::memory_order_acquire);
    if (object != nullptr) return *object;
    std::lock_guard lock(lifetime_mutex);
    object = slot.load(std::memory_order_relaxed);
    if (object == nullptr) {
        object = new Object;
        slot.store(object, std::memory_order_release);
    }
    return *object;
}

struct Unload {
    ~Unload() {
        std::lock_guard lock(lifetime_mutex);
        IoEngine* running = engine.load();
        if (running != nullptr) running->stop();
        SocketTable* open = table.load();
        if (open != nullptr && !open->empty()) return;
        delete engine.exchange(nullptr);
        delete table.exchange(nullptr);
    }
} unload;

}  // namespace

SocketTable& sockets() {
    return made_on_first_use(table);
}

IoEngine& IoEngine::instance() {
    return made_on_first_use(engine);
}

}  // namespace kvt::ws2
