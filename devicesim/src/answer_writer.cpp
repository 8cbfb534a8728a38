/*
 * Sends an answer's bytes to the stream over one or more write calls and applies the configured
 * fault knobs along the way, counting the bytes handed on in written_. Once broken_ is set by a
 * failed delay, a failed write or a cut, every later call returns false.
 */
#include <algorithm>
#include <vector>

#include "kvt/devsim/request.h"

namespace kvt::devsim {

bool AnswerWriter::write(std::span<const uint8_t> bytes) {
    if (broken_) return false;
    if (bytes.empty() || faults_.drop_answers) return true;
    if (!started_) {
        started_ = true;
        if (faults_.answer_delay_ms > 0 && !pause_.wait_ms(faults_.answer_delay_ms)) {
            broken_ = true;
            return false;
        }
    }

    // A copy only when a fault corrupts bytes: blocks go out as the handler made them.
    std::vector<uint8_t> corrupted;
    std::span<const uint8_t> out = bytes;
    // The corruption spans calls and covers the answer's first corrupt_bytes bytes: with
    // corrupt_bytes 3, a first write of 2 bytes flips both of them and a second write flips only
    // its first byte.
    if (written_ < faults_.corrupt_bytes) {
        corrupted.assign(bytes.begin(), bytes.end());
        for (uint64_t i = written_; i < std::min<uint64_t>(faults_.corrupt_bytes, written_ + out.size());
             ++i) {
            corrupted[i - written_] ^= 0xFF;
        }
        out = corrupted;
    }
    bool cut = false;
    if (faults_.cut_after && written_ + out.size() >= *faults_.cut_after) {
        out = out.first(*faults_.cut_after - written_);
        cut = true;
    }
    // A stall caps the bytes sent at stall_after but still reports success: with stall_after 10
    // and 8 bytes written, a 5-byte write sends 2 bytes.
    if (faults_.stall_after && written_ + out.size() > *faults_.stall_after) {
        out = out.first(*faults_.stall_after > written_ ? *faults_.stall_after - written_ : 0);
    }
    written_ += out.size();
    if (!out.empty() && !stream_.write_all(out)) {
        broken_ = true;
    } else if (cut) {
        stream_.close();
        broken_ = true;
    }
    return !broken_;
}

}  // namespace kvt::devsim
