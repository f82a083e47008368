#pragma once

#include <cstdint>
#include <string>

// Writes `size` bytes of xorshift output (incompressible, different for each seed) to a new file.
bool WriteBenchFile(const std::string& path, uint64_t size, uint64_t seed = 0);
