/*
 * Receives one channel data frame into a process-wide buffer and descriptor table, behind a mutex
 * so that a second caller waits for the first frame to finish. The session overload wraps
 * NetReceive as a chunk reader. The generic overload alternates between reading exactly the bytes
 * the parser still wants and parsing what has arrived, until the parser reports that nothing more
 * is needed. The table it returns is overwritten by the next call and freed by
 * releaseDirectReceive.
 */
#include "channel_data/direct_receive.h"

#include <kltcp20.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "channel_data/frame_parser.h"

namespace netvan {
namespace {

// The buffer grows from zero in kStep units, so its capacity is always a multiple of 8192.
constexpr std::uint32_t kStep = 8192;

struct DirectReceive {
    std::mutex mutex;  // one frame stream at a time; a second caller waits
    std::uint8_t* buffer = nullptr;
    std::uint32_t capacity = 0;
    BlockDescriptor* table = nullptr;
    FrameParser parser{ParserRules{false, false, nullptr}};
};

DirectReceive& state() {
    static auto* direct = new DirectReceive;  // never destroyed: used at unload
    return *direct;
}

}  // namespace

std::int32_t receiveFrameDirect(std::int32_t session, std::uint32_t timeoutMs, const void** table) {
    return receiveFrameDirect(
        [&](std::uint8_t* at, std::uint32_t want, std::uint32_t& got) {
            return NetReceive(static_cast<std::uint32_t>(session), at, want, &got, timeoutMs);
        },
        table);
}

std::int32_t receiveFrameDirect(const FrameChunkReader& read, const void** table) {
    DirectReceive& s = state();
    std::lock_guard guard(s.mutex);
    if (!s.table) {
        // Allocated on the first call and reused afterwards; a failure returns -1 before anything
        // is read.
        s.table = static_cast<BlockDescriptor*>(std::malloc(sizeof(BlockDescriptor) * kMaxBlocks));
        if (!s.table) return -1;
    }
    std::uint32_t want = 2;
    std::uint32_t received = 0;
    bool first = true;
    for (;;) {
        if (received + want > s.capacity) {
            // Rounds the needed size up to a step, growing at least one step: capacity 8192,
            // received 8000 and want 5000 need 13000, which gives 16384.
            const std::uint32_t grown = std::max(s.capacity + kStep, (received + want + kStep - 1) / kStep * kStep);
            auto* bigger = static_cast<std::uint8_t*>(std::realloc(s.buffer, grown));
            // The partial frame is dropped and the state reset, so the next call starts with an
            // empty buffer.
            if (!bigger) {
                std::free(s.buffer);
                s.buffer = nullptr;
                s.capacity = 0;
                return -1;
            }
            s.buffer = bigger;
            s.capacity = grown;
        }
        // Never more than the frame still needs: the next frame follows at
        // once on the same connection.
        std::uint32_t got = 0;
        const std::int32_t r = read(s.buffer + received, want, got);
        if (r != 0) return r;
        received += got;
        // A short read only shrinks `want` and reads again, so the parser always sees the full
        // chunk it asked for.
        if (got < want) {
            want -= got;
            continue;
        }
        // Parses everything received so far and rewrites `want` to the bytes still missing;
        // `first` marks the frame's first parse.
        if (const std::int32_t p = s.parser.parse(s.table, s.buffer, received, want, first); p != 0) return p;
        first = false;
        if (want == 0) break;
    }
    *table = s.table;
    return 0;
}

// Takes the same lock, so it waits for a receive in progress; the next receive allocates both
// again.
void releaseDirectReceive() {
    DirectReceive& s = state();
    std::lock_guard guard(s.mutex);
    std::free(s.buffer);
    std::free(s.table);
    s.buffer = nullptr;
    s.table = nullptr;
    s.capacity = 0;
}

}  // namespace netvan
