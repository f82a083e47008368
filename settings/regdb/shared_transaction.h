#pragma once

#include <sqlite3.h>

// The one settings transaction of the process, held by the thread of the Options dialog from the
// first page's OK until the sheet has closed. While that thread owns it, its settings reads and
// writes, error-log inserts and one-statement commands join it (OpenRegDbShared); other threads
// and processes open their own connections and wait in the busy retry until it is committed.

// Opens the transaction ("begin immediate": it takes the write lock at once, so two writers
// never wait on each other's read locks). True at once, changing nothing, when one is already
// open or being opened, whichever thread began it; only the beginning thread owns it.
bool BeginSharedTransaction(const char* fileName);
// Commits and closes the calling thread's transaction. False when there is none or the caller
// does not own it, or when the commit or the close fails (the transaction is kept then, unless
// the database has already rolled it back).
bool EndSharedTransaction();
// Ends the calling thread's transaction for good: commits it, trying again twice when the commit
// fails, and otherwise rolls it back and closes it so that no other connection waits on it any
// longer. True when it was committed or when the caller owns none; false when it was rolled back.
bool FinishSharedTransaction();
// The shared connection for its owner thread; null on every other thread and when none is open.
sqlite3* SharedTransactionDb();
// Runs the action once the owner's transaction has been committed (each action once, however
// often it is asked for); on a thread that owns no transaction it runs now.
void RunAfterSharedCommit(void (*action)());
