// Arbitrary bytes as the answer to a file read: the first two bytes choose
// the size of the caller's buffer, the rest is what the device sent. Whatever
// comes, the pieces stay inside the buffer, the reported length is within it,
// and the read ends.
#include <kltcp20_status.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "files/piece_stream.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

class NoClock : public kltcp::Clock {
  public:
    std::uint32_t tickCount() override { return 0; }
    void sleep(std::uint32_t) override {}
};

// The device's bytes; running out is a time-out that closes the link.
class FuzzLink : public kltcp::CommandLink {
  public:
    explicit FuzzLink(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int32_t send(const void*, std::uint32_t) override { return KLTCP_OK; }
    std::int32_t receiveExact(void* buffer, std::uint32_t length, std::uint32_t) override {
        check(!closed);  // nothing is read from a closed link
        if (bytes_.size() < length) {
            closed = true;
            return KLTCP_ERR_TIMEOUT;
        }
        std::memcpy(buffer, bytes_.data(), length);
        bytes_ = bytes_.subspan(length);
        return KLTCP_OK;
    }
    void abandon() override { closed = true; }
    std::uint32_t responseTimeout() override { return 45000; }
    kltcp::Clock& clock() override { return clock_; }
    bool closed = false;

  private:
    std::span<const std::uint8_t> bytes_;
    NoClock clock_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t wanted = 1 + (data[0] | data[1] << 8);
    // Exactly the caller's size, so that AddressSanitizer sees any write beyond it.
    const auto buffer = std::make_unique<std::uint8_t[]>(wanted);
    FuzzLink link({data + 2, size - 2});
    const kltcp::PieceReadResult result = kltcp::readPieces(link, {buffer.get(), wanted}, 1000);
    check(result.length <= wanted);
    // A read that worked leaves the link usable.
    if (result.status == KLTCP_OK || result.status == KLTCP_MORE_DATA) check(!link.closed);
    return 0;
}
