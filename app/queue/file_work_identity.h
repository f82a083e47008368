#pragma once

// The background instance runs as SYSTEM, but the files it works on are named by a user (the
// explorer rows, the self-extractor folder): it works on them as the owner of the reg.db it works
// from, so it can touch nothing that user could not. Begin and End act on the calling thread; the
// instance's workers share one identity.
class IFileWorkIdentity {
public:
    virtual ~IFileWorkIdentity() = default;
    // Makes the calling thread act as the user; false when that cannot be done (the work is
    // then not done at all).
    virtual bool Begin() = 0;
    // Returns the calling thread to the process's own account.
    virtual void End() = 0;
};

// Acts as the user for the length of a block.
class FileWorkScope {
public:
    explicit FileWorkScope(IFileWorkIdentity& identity) : m_identity(identity), m_acting(identity.Begin()) {}
    ~FileWorkScope() {
        if (m_acting) m_identity.End();
    }
    FileWorkScope(const FileWorkScope&) = delete;
    FileWorkScope& operator=(const FileWorkScope&) = delete;
    bool Acting() const { return m_acting; }

private:
    IFileWorkIdentity& m_identity;
    bool m_acting;
};

// Work under the process's own account: for a process that already runs as the user.
class ProcessAccountIdentity : public IFileWorkIdentity {
public:
    bool Begin() override { return true; }
    void End() override {}
};
