#pragma once

#include <string>

// Texts of the negative results of file operations, as the error log shows them.

// The message of a failure code. -22 carries the codec's own failure text, passed in
// `codecText`; a code without a text of its own gets the unclassified text with its number.
// Empty for 0 and positive codes, which are not failures.
std::string CoderResultMessage(int code, const std::string& codecText);
