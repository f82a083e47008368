#pragma once

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstddef>
#include <cstdint>

// The adapter walk of ReadFirstEthernetMac over a list the system returned (or a test built):
// true when an Ethernet adapter is listed; the first one with an address gives its bytes (at
// most `count`; `out` is not touched otherwise).
bool FindFirstEthernetMac(const IP_ADAPTER_ADDRESSES* adapters, uint8_t* out, size_t count);
