#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/records/record_list.h"
#include "sfxstub/payload/sfx_trailer.h"

// What the writer puts together: the stub that sevrik carries as a resource, patched so that
// it finds its trailer, and the record block that names the container behind it.

inline constexpr char kStubResourceType[] = "SELF_DECORDER_BINARY";
inline constexpr int kStubResourceId = 144;

// Sets the TimeDateStamp of the stub's PE file header (at e_lfanew + 8) to the stub's size
// plus kPayloadOffsetBase. False, the bytes untouched, when e_lfanew or the stamp lie outside
// the stub or the size does not fit 32 bits with the base.
bool PatchStubStamp(std::vector<uint8_t>& stub);

// The two records of the trailer: type 0 the container's file name and a zero byte, type 1 its
// size as u64. False when they do not fit a block.
bool BuildTrailerRecords(RecordList& block, const std::string& containerName, uint64_t containerSize);
