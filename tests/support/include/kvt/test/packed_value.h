// Members of packed records may lie misaligned; GoogleTest's comparisons bind
// references to their arguments, so tests compare a copy instead.
#pragma once

namespace kvt::test {

template <typename T>
constexpr T packed_value(T member) {
    return member;
}

}  // namespace kvt::test
