// Storage for a process-wide object that is never destroyed by the C++
// run-time: it stays usable while the static objects are destroyed at
// process exit (the library's end, which runs after that, still needs it),
// and it lies in the library's own data, so nothing of it outlives an unload.
// What the object holds on the heap is released by the library's end.
#pragma once

#include <new>
#include <utility>

namespace kltcp {

template <class T>
class Immortal {
  public:
    template <class... Args>
    explicit Immortal(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace kltcp
