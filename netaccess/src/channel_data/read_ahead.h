// Bytes of the data connection read past the end of a frame: the start of the
// next one. The receive thread asks the connection for as much as the frame
// buffer takes (up to kBytes beyond what the parser still wants), so that a
// frame of many blocks costs a few receive calls instead of one per block;
// what it got beyond the frame waits here and is taken before the connection
// is read again. The parser still sees exactly the bytes it asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netvan {

class ReadAhead {
public:
    // The most a receive asks for beyond what the frame still needs; also the
    // most that is ever held here.
    static constexpr uint32_t kBytes = 64 * 1024;

    ReadAhead() { bytes_.reserve(kBytes); }

    bool empty() const { return next_ == bytes_.size(); }
    // Moves up to `room` held bytes to `out`; returns how many (0 when none are held).
    uint32_t take(uint8_t* out, uint32_t room);
    // The stream goes on with these `count` bytes, the tail of what the last
    // takes and receives brought, and then with what is still held.
    void put_back(const uint8_t* bytes, uint32_t count);
    void clear();

private:
    std::vector<uint8_t> bytes_;
    size_t next_ = 0;  // the first byte not taken
};

}  // namespace netvan
