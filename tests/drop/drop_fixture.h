#pragma once

// A folder per test with a source tree, the two output folders and a self-extractor folder, a
// real coder, and a fake site over them.

#include <memory>
#include <string>
#include <vector>

#include "coder_fixture.h"
#include "fake_drop_site.h"

namespace drop_test {

class DropTest : public coder_test::CoderTest {
protected:
    void SetUp() override;
    // A fresh site over the test's folders, every option of the worker off.
    void NewSite();

    // Writes a file below the test's folder, making its folders; returns its path.
    std::string Put(const std::string& relative, const std::string& bytes);
    // A container of `bytes` at `relative` (its name given whole, extension included).
    std::string PutContainer(const std::string& relative, const std::string& bytes, int shareable);
    // The plain bytes of a container, decrypted into a scratch folder; empty when that failed.
    std::string Plain(const std::string& container);
    // Files below a folder, as paths relative to it, sorted.
    std::vector<std::string> Tree(const std::string& folder) const;

    std::string src, enc, dec, sfx;
    std::unique_ptr<FakeDropSite> site;
};

// Entry names of a ZIP file's central directory, in order.
std::vector<std::string> ZipEntryNames(const std::string& zipPath);

} // namespace drop_test
