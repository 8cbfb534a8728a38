/*
 * Keeps, for each device and PC, the latest search sequence and the names confirmed for it; both
 * methods hold the mutex.
 */
#include "search_memory.h"

namespace kvt::devsim::discovery {

bool SearchMemory::confirmed(const Device& device, Pc pc, uint16_t sequence, const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = searches_.find({&device, pc});
    return found != searches_.end() && found->second.sequence == sequence &&
           found->second.names.count(name) != 0;
}

void SearchMemory::confirm(const Device& device, Pc pc, uint16_t sequence, const std::string& name) {
    std::lock_guard lock(mutex_);
    Search& search = searches_[{&device, pc}];
    // A new sequence drops the old names: confirming 7 "A" then 8 "B" leaves {8, {B}}, so a search
    // with 7 answers "A" again.
    if (search.sequence != sequence) search = {sequence, {}};
    search.names.insert(name);
}

}  // namespace kvt::devsim::discovery
