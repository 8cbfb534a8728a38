// The block descriptor and the writer's records are packed, so their fields
// may sit unaligned; gtest's assertions bind their arguments to references,
// which must not bind to such a field. Tests compare a copy instead.
#pragma once

namespace netvan::test {

template <typename T>
T copy_of(T value) {
    return value;
}

}  // namespace netvan::test
