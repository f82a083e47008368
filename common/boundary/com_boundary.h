#pragma once

#include <windows.h>

#include "common/boundary/boundary_guard.h"

// A COM method's body: E_OUTOFMEMORY when an allocation failed, E_FAIL for any other exception.
template <typename Body>
HRESULT GuardComMethod(Body&& body) noexcept {
    return GuardBoundary<HRESULT>(static_cast<Body&&>(body), E_OUTOFMEMORY, E_FAIL);
}
