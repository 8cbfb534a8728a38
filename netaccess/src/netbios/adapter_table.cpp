/*
 * Fills a table of NetBIOS adapters indexed by LANA number and answers lookups of the current
 * adapter, all under one mutex. build empties the table and the current adapter, then marks each
 * enumerated adapter that resets, reports its status and passes usable. select makes an entry
 * current by storing its LANA number in the process state. current, storeName and clearName then
 * read or change the entry at that number.
 */
#include "netbios/adapter_table.h"

#include <algorithm>
#include <cstring>

#include "frame/process_state.h"
#include "netbios/netbios_transport.h"

namespace netvan::nb {

namespace {

constexpr std::size_t kStatusBufferBytes = 600;
constexpr std::uint16_t kLeastDatagramSize = 600;
constexpr std::uint16_t kMostSessionPacketSize = 60000;
constexpr std::uint8_t kFirstMirroredLana = 8;
constexpr std::uint8_t kMirrorEntries = 7;  // entries 0 to 6

bool usable(const ADAPTER_STATUS& status) {
    return status.max_dgram_size >= kLeastDatagramSize || status.max_sess_pkt_size <= kMostSessionPacketSize;
}

}  // namespace

void AdapterTable::build(const NcbPrimitives& primitives) {
    std::lock_guard lock(mutex_);
    // Emptied first, so a failed enumerate leaves no valid adapter and none current.
    entries_.fill(AdapterEntry{});
    processState().currentAdapter.store(kNoAdapterSelected, std::memory_order_relaxed);
    LANA_ENUM lanas{};
    if (primitives.enumerate(lanas) != NRC_GOODRET) return;
    for (std::size_t i = 0; i < lanas.length && i < MAX_LANA; ++i) {
        const std::uint8_t lana = lanas.lana[i];
        // LANA numbers past the table's 254 entries are skipped.
        if (lana >= kAdapterEntries) continue;
        if (primitives.reset(lana) != NRC_GOODRET) continue;
        std::array<std::uint8_t, kStatusBufferBytes> buffer{};
        if (primitives.adapterStatus(lana, buffer) != NRC_GOODRET) continue;
        ADAPTER_STATUS status;
        // Copied out of the byte buffer rather than read in place, so the struct is properly
        // aligned.
        std::memcpy(&status, buffer.data(), sizeof status);
        if (!usable(status)) continue;
        entries_[lana].valid = 1;
        entries_[lana].lana = lana;
    }
    // Each valid adapter from LANA 8 up takes the first invalid entry among 0 to 6. With adapters
    // 0, 1 and 9, entry 2 gets LANA 9. Once entries 0 to 6 are all valid, the rest are not
    // mirrored.
    for (std::size_t high = kFirstMirroredLana; high < kAdapterEntries; ++high) {
        if (entries_[high].valid == 0) continue;
        const auto free = std::find_if(entries_.begin(), entries_.begin() + kMirrorEntries,
                                       [](const AdapterEntry& entry) { return entry.valid == 0; });
        if (free == entries_.begin() + kMirrorEntries) break;
        free->lana = entries_[high].lana;
        free->valid = 1;
    }
}

bool AdapterTable::anyValid() const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [](const AdapterEntry& entry) { return entry.valid != 0; });
}

std::int32_t AdapterTable::select(std::uint8_t adapter) {
    std::lock_guard lock(mutex_);
    auto& current = processState().currentAdapter;
    if (adapter < kAdapterEntries && entries_[adapter].valid != 0) {
        // The entry's LANA number, not its index, becomes current: selecting mirrored entry 2
        // above makes 9 current, so later lookups use entry 9.
        current.store(entries_[adapter].lana, std::memory_order_relaxed);
        return 0;
    }
    // An index below 8 becomes current even when invalid, while the caller still gets the error.
    if (adapter < 8) current.store(adapter, std::memory_order_relaxed);
    return kNetbiosInvalidAdapter;
}

AdapterEntry AdapterTable::current() const {
    std::lock_guard lock(mutex_);
    const std::uint8_t adapter = currentAdapter();
    return adapter < kAdapterEntries ? entries_[adapter] : AdapterEntry{};
}

void AdapterTable::storeName(const std::uint8_t (&name)[NCBNAMSZ], std::uint8_t number) {
    std::lock_guard lock(mutex_);
    const std::uint8_t adapter = currentAdapter();
    if (adapter >= kAdapterEntries) return;
    std::memcpy(entries_[adapter].localName, name, NCBNAMSZ);
    entries_[adapter].nameNumber = number;
    entries_[adapter].nameStatus = 0;
}

void AdapterTable::clearName() {
    std::lock_guard lock(mutex_);
    const std::uint8_t adapter = currentAdapter();
    if (adapter >= kAdapterEntries) return;
    // Only the first byte is cleared; nameStatus stays as it was.
    entries_[adapter].localName[0] = 0;
    entries_[adapter].nameNumber = 0;
}

}  // namespace netvan::nb
