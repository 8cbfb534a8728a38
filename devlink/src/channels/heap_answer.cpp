/*
 * Owns one process-heap block, grown by reallocation and freed on destruction unless released
 * first.
 */
#include "channels/heap_answer.h"

#include <kvt/platform.h>

namespace kltcp {

HeapAnswer::~HeapAnswer() {
    if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
}

bool HeapAnswer::grow(std::size_t bytes) {
    void* grown = data_ == nullptr ? HeapAlloc(GetProcessHeap(), 0, bytes)
                                   : HeapReAlloc(GetProcessHeap(), 0, data_, bytes);
    // On failure data_ keeps the old block, which the destructor still frees.
    if (grown == nullptr) return false;
    data_ = grown;
    return true;
}

void* HeapAnswer::release() {
    void* data = data_;
    data_ = nullptr;
    return data;
}

}  // namespace kltcp
