/*
 * Keeps each device's administration state in one map keyed by the Device's address, guarded by
 * one mutex, and registers the datagram handlers that use it. The test-side readers (faults,
 * received, soft_boots) and repeated_write use find and return defaults for a device never seen,
 * while the other calls use operator[] and so create its entry. take marks a device's first
 * request and creates its default files outside the lock. Pending network-file changes and the
 * last answered write let a repeated write get its earlier answer without being carried out again.
 */
#include "admin_datagrams.h"

#include <utility>

#include "admin_handlers.h"
#include "device_files.h"

namespace kvt::devsim {

void AdminDatagrams::set_faults(const Device& device, const admin::AdminFaults& faults) {
    std::lock_guard lock(mutex_);
    devices_[&device].faults = faults;
}

// A device with no entry gets default AdminFaults, so its answers are unaltered until set_faults
// is called for it.
admin::AdminFaults AdminDatagrams::faults(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? admin::AdminFaults{} : found->second.faults;
}

void AdminDatagrams::record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<AdminDatagrams::Received> AdminDatagrams::received(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? std::vector<Received>{} : found->second.received;
}

void AdminDatagrams::forget_received() {
    std::lock_guard lock(mutex_);
    for (auto& [device, state] : devices_) state.received.clear();
}

uint32_t AdminDatagrams::soft_boots(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? 0 : found->second.soft_boots;
}

// Recording copies every request while it is on, not only the first, because it comes before the
// prepared check; prepared is set under the lock, and create_default_files then runs without it
// and writes only missing files.
void AdminDatagrams::take(const Device& device, const Datagram& request) {
    {
        std::lock_guard lock(mutex_);
        PerDevice& state = devices_[&device];
        if (recording_)
            state.received.push_back({request.message_type, {request.bytes.begin(), request.bytes.end()}});
        if (state.prepared) return;
        state.prepared = true;
    }
    admin::create_default_files(device);
}

void AdminDatagrams::note_soft_boot(const Device& device) {
    std::lock_guard lock(mutex_);
    ++devices_[&device].soft_boots;
}

// The pending file is returned by value, so a handler edits a copy and must call keep_pending for
// the change to last; with nothing pending the file is loaded from the device's files on every
// call.
admin::NetworkFile AdminDatagrams::pending_or_stored(const Device& device, const std::string& file) {
    {
        std::lock_guard lock(mutex_);
        auto& pending = devices_[&device].pending;
        if (const auto found = pending.find(file); found != pending.end()) return found->second;
    }
    return admin::load_network_file(device, file);
}

void AdminDatagrams::keep_pending(const Device& device, const std::string& file,
                                  admin::NetworkFile contents) {
    std::lock_guard lock(mutex_);
    devices_[&device].pending.insert_or_assign(file, std::move(contents));
}

// Without a file name every pending change of the device is dropped, as the soft boot does; with
// one, only that file's change goes.
void AdminDatagrams::drop_pending(const Device& device, const std::optional<std::string>& file) {
    std::lock_guard lock(mutex_);
    auto& pending = devices_[&device].pending;
    if (file) {
        pending.erase(*file);
    } else {
        pending.clear();
    }
}

// Only the single latest answered write is kept, and a repeat must match its PC address, port and
// sequence; for example, after sequence 5 was answered, sequence 6 or a repeat of sequence 4 gets
// nullopt and is carried out.
std::optional<int16_t> AdminDatagrams::repeated_write(const Device& device,
                                                      const AnsweredWrite& write) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    if (found == devices_.end() || !found->second.last_write) return std::nullopt;
    const AnsweredWrite& last = *found->second.last_write;
    const bool same =
        last.pc_net == write.pc_net && last.pc_port == write.pc_port && last.sequence == write.sequence;
    return same ? std::optional<int16_t>(last.result) : std::nullopt;
}

void AdminDatagrams::remember_write(const Device& device, const AnsweredWrite& write) {
    std::lock_guard lock(mutex_);
    devices_[&device].last_write = write;
}

// Each lambda holds its own copy of the shared_ptr, so the control lives as long as the
// dispatcher's handlers or the returned pointer, whichever lasts longer.
std::shared_ptr<AdminDatagrams> add_admin_datagrams(Dispatcher& dispatcher) {
    auto control = std::make_shared<AdminDatagrams>();
    const std::pair<uint16_t, admin::AdminHandler> handlers[] = {
        {7, admin::answer_entry_write}, {9, admin::answer_entry_read},     {12, admin::answer_small_file},
        {14, admin::answer_soft_boot},  {16, admin::answer_set_long_name}, {18, admin::answer_get_long_name},
        {22, admin::answer_parameters},
    };
    for (const auto& [type, handler] : handlers) {
        dispatcher.on_datagram(
            type, [control, handler](Device& device, const Datagram& datagram, DatagramOut& out) {
                handler(*control, device, datagram, out);
            });
    }
    return control;
}

}  // namespace kvt::devsim
