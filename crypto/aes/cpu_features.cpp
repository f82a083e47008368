/*
 * Asks CPUID which AES and SHA instructions an x86 CPU offers and keeps the first answer for the
 * whole process; other platforms report neither.
 */
#include "crypto/aes/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Detect() {
    CpuFeatures f{false, false};
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    f.aes = ssse3 && sse41 && (c & bit_AES) != 0;
    // __cpuid_count does not check the leaf itself, so the highest supported one is asked first.
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.sha = ssse3 && sse41 && (b & bit_SHA) != 0;
    }
#endif
    return f;
}

} // namespace

const CpuFeatures& GetCpuFeatures() {
    static const CpuFeatures features = Detect(); // thread-safe one-time initialisation
    return features;
}
