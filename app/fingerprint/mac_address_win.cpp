/*
 * Queries the system's adapter list, picks an Ethernet address from it and turns the bytes into
 * text. CollectMacAddressText starts the chain, ReadFirstEthernetMac owns the buffer and the
 * retries, and FindFirstEthernetMac walks the finished list without calling the system.
 */
#include "app/fingerprint/mac_address.h"
#include "app/fingerprint/mac_address_win.h"

#include <cstring>

#include "app/fingerprint/machine_fingerprint.h"

namespace {

constexpr ULONG kFirstBufferSize = 15000;
constexpr int kMaxQueries = 3;

// A buffer from the process heap, freed when it goes.
class HeapBuffer {
public:
    explicit HeapBuffer(ULONG size) : p_(HeapAlloc(GetProcessHeap(), 0, size)) {}
    ~HeapBuffer() {
        if (p_ != nullptr) HeapFree(GetProcessHeap(), 0, p_);
    }
    // A copy would free the same heap block twice.
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    IP_ADAPTER_ADDRESSES* get() const { return static_cast<IP_ADAPTER_ADDRESSES*>(p_); }

private:
    void* p_;
};

// True when the system has a message text for the error.
bool HasSystemMessage(DWORD error) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer to its own block in
    // `text`, hence the cast and the LocalFree.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (text != nullptr) LocalFree(text);
    return length != 0;
}

}  // namespace

bool FindFirstEthernetMac(const IP_ADAPTER_ADDRESSES* adapters, uint8_t* out, size_t count) {
    bool found = false;
    bool copied = false;
    for (const IP_ADAPTER_ADDRESSES* a = adapters; a != nullptr; a = a->Next) {
        if (a->IfType != IF_TYPE_ETHERNET_CSMACD) continue;
        found = true;
        if (!copied && a->PhysicalAddressLength != 0) {
            // The shorter length wins: an 8-byte address with a `count` of 6 gives its first 6
            // bytes.
            const size_t n = a->PhysicalAddressLength < count ? a->PhysicalAddressLength : count;
            std::memcpy(out, a->PhysicalAddress, n);
            copied = true;
        }
    }
    return found;
}

int ReadFirstEthernetMac(uint8_t* out, size_t count) {
    std::memset(out, 0, count);
    ULONG size = kFirstBufferSize;
    for (int query = 0; query < kMaxQueries; ++query) {
        // Allocated anew on each pass, because the list can grow between calls: if 15000 bytes are
        // too few and the system asks for 18000, the next pass allocates 18000.
        HeapBuffer buffer(size);
        if (buffer.get() == nullptr) return 1;
        const ULONG result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, buffer.get(), &size);
        if (result == ERROR_BUFFER_OVERFLOW) continue;  // `size` now holds what the system asks for
        if (result == ERROR_NO_DATA) return 3;
        if (result != NO_ERROR) return HasSystemMessage(result) ? 4 : 2;
        // The entries and their links lie inside `buffer`, so the walk must end before it is
        // freed.
        return FindFirstEthernetMac(buffer.get(), out, count) ? 0 : 2;
    }
    return HasSystemMessage(ERROR_BUFFER_OVERFLOW) ? 4 : 2;
}

bool CollectMacAddressText(std::vector<std::string>& texts) {
    uint8_t address[6];
    if (ReadFirstEthernetMac(address, sizeof address) != 0) return false;
    texts.push_back(FormatMacAddressText(address));
    return true;
}
