#include "read_ahead.h"

#include <algorithm>
#include <cstring>

namespace netvan {

uint32_t ReadAhead::take(uint8_t* out, uint32_t room) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(room, bytes_.size() - next_));
    if (n == 0) return 0;
    std::memcpy(out, bytes_.data() + next_, n);
    next_ += n;
    if (next_ == bytes_.size()) clear();
    return n;
}

void ReadAhead::put_back(const uint8_t* bytes, uint32_t count) {
    if (count == 0) return;
    if (!empty() && next_ >= count) {
        // Bytes are held still, so nothing was received since they were taken:
        // the tail put back is what was taken last, and is still here.
        next_ -= count;
        return;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(next_));
    bytes_.insert(bytes_.begin(), bytes, bytes + count);
    next_ = 0;
}

void ReadAhead::clear() {
    bytes_.clear();
    next_ = 0;
}

}  // namespace netvan
