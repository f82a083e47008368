#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The background instance's statements on the reg.db table explorer, which Zelmor fills: encrypt
// requests (mode 0) are taken (mode -1) and deleted one by one as their jobs end; decrypt
// requests (mode 1) are worked as one batch. Names are the rows' raw UTF-8 texts. Each call opens
// and closes a connection of its own; every value is bound, never written into the statement.

struct ExplorerEncryptRow {
    std::string fileName; // UTF-8
    std::string subDir;   // UTF-8
    int32_t share = 0;    // 1 shareable, 2 shareable packed into a self-extractor
};

// Takes every encrypt request in one transaction: the rows are read and marked -1 together, so
// no job exists for a row that is not marked yet. A row whose file_name is no whole text (stored
// as a BLOB, or with a NUL inside) names no file that can be told: it is deleted in the same
// transaction and its name, up to the first NUL, goes to `refused` for the caller to answer.
// False (nothing marked, both lists empty) when the database fails.
bool TakeEncryptRequests(std::vector<ExplorerEncryptRow>& rows, std::vector<std::string>& refused);
// Deletes a taken encrypt row when its job has ended.
bool DeleteTakenEncryptRow(const std::string& fileName);

// The decrypt requests at the start of a batch: those named like containers (".wlk", ".xnk" in
// any letter case) and the others.
struct DecryptRequests {
    std::vector<std::string> containers;
    std::vector<std::string> others;
    std::vector<std::string> refused; // names that are no whole text, as for encrypt requests
};
// Reads the lists and deletes the other and the refused rows (they are answered with an error
// row by the caller). False on any database failure (the rows stay).
bool TakeDecryptRequests(DecryptRequests& requests);
// Deletes one container's decrypt row once it was worked.
bool DeleteDecryptRow(const std::string& fileName);
