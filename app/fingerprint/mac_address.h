#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first Ethernet adapter's physical address, from the system's adapter list.

// Zeroes `out`, then copies up to `count` bytes of the first Ethernet adapter that has an
// address. 0 when an Ethernet adapter was listed (an adapter without any address leaves zeros);
// 1 no memory, 2 no Ethernet adapter (or an error whose system text cannot be fetched), 3 the
// system lists no adapters, 4 any other error.
int ReadFirstEthernetMac(uint8_t* out, size_t count);

// Appends the first Ethernet adapter's address text; false, and nothing appended, when there is
// none. The collector the application computes its machine fingerprint with.
bool CollectMacAddressText(std::vector<std::string>& texts);
