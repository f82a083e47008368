#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RegDb;

// The background instance's statements on the reg.db table explorer, which Zelmor fills: encrypt
// requests (mode 0) are taken (mode -1) and deleted one by one as their jobs end; decrypt
// requests (mode 1) are worked as one batch. Names are the rows' raw UTF-8 texts. Each call opens
// and closes a connection of its own, except the row eraser's; every value is bound, never
// written into the statement.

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
// Deletes the rows of ended jobs (taken encrypt rows, or a batch's container decrypt rows) for
// one worker thread. A row's own connection and transaction
// cost milliseconds (the journal made and removed, several syncs) where its file takes one: the
// eraser keeps one connection while the worker runs and deletes the rows noted within a short
// time together in one transaction, so that the progress window, counting the rows at its own
// rate, sees no difference. A row whose batch cannot be committed is deleted by itself.
class ExplorerRowEraser {
public:
    enum class Kind { TakenEncrypt, Decrypt };
    // Rows noted longer ago than this are deleted with the next note.
    static constexpr int kBatchMs = 100;

    explicit ExplorerRowEraser(Kind kind);
    ~ExplorerRowEraser(); // deletes what is noted
    ExplorerRowEraser(const ExplorerRowEraser&) = delete;
    ExplorerRowEraser& operator=(const ExplorerRowEraser&) = delete;

    // Notes the row of a job that ended; deletes the noted rows when the first of them waits
    // longer than kBatchMs.
    void Erase(const std::string& fileName);
    // Deletes the noted rows now, before a job that takes long, so that they do not wait for it.
    void DeleteNoted();
    // Deletes every noted row now and closes the connection: the worker's queue ran empty.
    void Flush();

private:
    const char* m_sql;
    std::vector<std::string> m_noted;
    int64_t m_firstNotedMs = 0;
    std::unique_ptr<RegDb> m_db; // open while rows are being deleted in batches
};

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
