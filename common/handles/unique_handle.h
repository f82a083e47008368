#pragma once

#include <windows.h>

#include "common/handles/unique_resource.h"

// Close policies of the Win32 handle kinds the suite holds.

// Kernel objects (event, mutex, file mapping, file, process, thread, pipe, token): a null handle
// and INVALID_HANDLE_VALUE both mean "none".
struct KernelHandlePolicy {
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { CloseHandle(h); }
};

// Open registry keys. Predefined root keys are never handed to an owner.
struct RegKeyPolicy {
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type k) noexcept { return k != nullptr; }
    static void Close(Type k) noexcept { RegCloseKey(k); }
};

// Folder searches (FindFirstFile*).
struct FindHandlePolicy {
    using Type = HANDLE;
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void Close(Type h) noexcept { FindClose(h); }
};

// Handles of the service control manager and of its services.
struct ServiceHandlePolicy {
    using Type = SC_HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { CloseServiceHandle(h); }
};

// Views of file mappings (MapViewOfFile).
struct MappedViewPolicy {
    using Type = void*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type v) noexcept { return v != nullptr; }
    static void Close(Type v) noexcept { UnmapViewOfFile(v); }
};

using UniqueHandle = UniqueResource<KernelHandlePolicy>;
using UniqueRegKey = UniqueResource<RegKeyPolicy>;
using UniqueFindHandle = UniqueResource<FindHandlePolicy>;
using UniqueServiceHandle = UniqueResource<ServiceHandlePolicy>;
using UniqueMappedView = UniqueResource<MappedViewPolicy>;
