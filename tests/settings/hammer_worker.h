#pragma once

#include <chrono>
#include <string>

// One writer of the concurrency tests: round after round until its time is up, it writes two
// settings values and log rows, in one of the two kinds of transaction the program uses.
enum class HammerMode {
    kSharedTransaction, // the options dialog's shared transaction, error log joined to it
    kOwnTransaction,    // settings on connections of their own, log rows in an immediate
                        // transaction on the caller's connection (as the access-log drain)
};

struct HammerResult {
    bool ok = true;
    int rounds = 0;
    std::string failure; // the first call that failed
};

inline constexpr char kHammerSection[] = "Hammer";
// Where each writer process records its round count, under its own name.
inline constexpr char kHammerRoundsSection[] = "HammerRounds";

HammerResult RunHammer(const std::string& writer, HammerMode mode, std::chrono::milliseconds duration);
// Empty when every value and log row of the writer's rounds is present, else what is missing.
std::string VerifyHammer(const std::string& writer, HammerMode mode, int rounds);
