// The boundary of every export: nothing throws across it.
#pragma once

#include <kltcp20_status.h>

#include <cstdint>
#include <new>

namespace kltcp {

// Runs `body` and turns an escaping exception into a status code.
template <class Body>
std::int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KLTCP_ERR_NOMEM;
    } catch (...) {
        return KLTCP_ERR_SYNC;
    }
}

}  // namespace kltcp
