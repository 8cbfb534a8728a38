// The boundary of every export: nothing throws across it.
#pragma once

#include <cstdint>
#include <new>

#include "netvan20_codes.h"

namespace netvan {

// Runs `body` and turns an escaping exception into a status code: -1 when
// memory ran out, else -5 (the operation could not be carried out).
template <class Body>
std::int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ETHER_ERR_NOMEM;
    } catch (...) {
        return ETHER_ERR_NOSTART;
    }
}

}  // namespace netvan
