/*
 * Holds the test-side settings and the request record of the file commands, per device and behind
 * one mutex, and registers the four handlers with one shared control. Setters create a device's
 * entry on first use. Getters never create an entry and give defaults for an unknown device: no
 * faults, answer 0, no requests. One recording switch covers all devices, and note drops requests
 * while it is off. Getters return copies, so callers keep the data after the lock is released.
 */
#include "file_commands.h"

#include "file_command_handlers.h"

namespace kvt::devsim {

void FileCommands::set_faults(const Device& device, const FileFaults& faults) {
    std::lock_guard lock(mutex_);
    // operator[] creates the device's entry, so faults can be set before the device has been seen.
    devices_[&device].faults = faults;
}

FileFaults FileCommands::faults(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? FileFaults{} : found->second.faults;
}

void FileCommands::set_update_validity_answer(const Device& device, int16_t answer) {
    std::lock_guard lock(mutex_);
    devices_[&device].update_validity_answer = answer;
}

int16_t FileCommands::update_validity_answer(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? 0 : found->second.update_validity_answer;
}

void FileCommands::record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

bool FileCommands::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

void FileCommands::note(const Device& device, ReceivedRequest request) {
    std::lock_guard lock(mutex_);
    // While recording is off, the request is dropped and no entry is created.
    if (recording_) devices_[&device].received.push_back(std::move(request));
}

std::vector<ReceivedRequest> FileCommands::received(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? std::vector<ReceivedRequest>{} : found->second.received;
}

void FileCommands::forget_received() {
    std::lock_guard lock(mutex_);
    // Only the records are cleared; faults and validity answers stay as set.
    for (auto& [device, state] : devices_) state.received.clear();
}

std::shared_ptr<FileCommands> add_file_commands(Dispatcher& dispatcher) {
    auto commands = std::make_shared<FileCommands>();
    // The same control object goes with every handler, so settings made through the returned
    // pointer reach all four commands.
    dispatcher.on_command(kFileWriteCommand, commands, serve_file_write);
    dispatcher.on_command(kFileReadCommand, commands, serve_file_read);
    dispatcher.on_command(kFileVersionCommand, commands, serve_file_version);
    dispatcher.on_command(kUpdateValidityCommand, commands, serve_update_validity);
    return commands;
}

}  // namespace kvt::devsim
