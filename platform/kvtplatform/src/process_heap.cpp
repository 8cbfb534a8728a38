// The process heap: malloc with a small header that remembers the requested
// size, so that a grown block can be zeroed beyond its old size on request.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kvt/platform.h"

namespace {

struct alignas(std::max_align_t) Header {
    size_t size;
};

int process_heap_tag;  // the process heap's handle is this object's address

bool is_process_heap(HANDLE heap) {
    return heap == &process_heap_tag;
}

Header* header_of(void* data) {
    return static_cast<Header*>(data) - 1;
}

}  // namespace

extern "C" HANDLE GetProcessHeap(void) {
    return &process_heap_tag;
}

extern "C" void* HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes) {
    if (!is_process_heap(heap) || bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(Header) + bytes)
                                           : std::malloc(sizeof(Header) + bytes);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<Header*>(raw);
    header->size = bytes;
    return header + 1;
}

extern "C" void* HeapReAlloc(HANDLE heap, uint32_t flags, void* data, size_t bytes) {
    if (!is_process_heap(heap) || data == nullptr || bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    const size_t old_size = header_of(data)->size;
    void* raw = std::realloc(header_of(data), sizeof(Header) + bytes);
    if (raw == nullptr) return nullptr;  // the old block stays valid
    auto* header = static_cast<Header*>(raw);
    header->size = bytes;
    if ((flags & HEAP_ZERO_MEMORY) && bytes > old_size) {
        std::memset(reinterpret_cast<char*>(header + 1) + old_size, 0, bytes - old_size);
    }
    return header + 1;
}

extern "C" int HeapFree(HANDLE heap, uint32_t /*flags*/, void* data) {
    if (!is_process_heap(heap)) return 0;
    if (data != nullptr) std::free(header_of(data));
    return 1;
}
