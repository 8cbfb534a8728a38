// Answer data that grows block by block on the process heap and goes to the
// caller, who frees it with HeapFree(GetProcessHeap(), 0, data). Until it is
// handed over it is freed with its owner.
#pragma once

#include <cstddef>

namespace kltcp {

class HeapAnswer {
  public:
    HeapAnswer() = default;
    ~HeapAnswer();
    HeapAnswer(const HeapAnswer&) = delete;
    HeapAnswer& operator=(const HeapAnswer&) = delete;

    // Makes room for `bytes` in all, keeping what is there; false when the
    // heap has no room (the data so far is kept).
    bool grow(std::size_t bytes);
    unsigned char* data() { return static_cast<unsigned char*>(data_); }
    // Hands the data over; NULL when nothing was ever allocated.
    void* release();

  private:
    void* data_ = nullptr;
};

}  // namespace kltcp
