#pragma once

// A fuzz target may have a second corpus for inputs that cost far more per run than the others;
// the driver mutates it apart, with a run count of its own (--payload-runs). Targets without one
// get the driver's defaults: no seeds, no input belongs to it.

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzPayloadSeeds();
bool FuzzIsPayload(const uint8_t* data, size_t size);
