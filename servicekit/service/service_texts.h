#pragma once

// The kit's texts that users see in Japanese.

// Written to standard output when the program cannot start its runtime.
extern const char kFatalInitText[];
// The error boxes after the last failed install or removal; %lu is the system error code.
extern const wchar_t kInstallFailedFormat[];
extern const wchar_t kRemoveFailedFormat[];
