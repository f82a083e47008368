#pragma once

// Which optional CPU instructions the crypto core may use. Detected once; the portable code is
// the fallback wherever an instruction set is missing, with identical results.
struct CpuFeatures {
    bool aes; // AES-NI with SSSE3 and SSE4.1
    bool sha; // SHA extensions with SSSE3 and SSE4.1
};

const CpuFeatures& GetCpuFeatures();
