/*
 * Runs the stub on the program's bytes, then lists and reads the output folder, so the result
 * shows what is on disk.
 */
#include "stub_unpack.h"

#include "tests/sfxstub/sfx_run.h"

StubUnpack UnpackWithStub(const std::string& program, const std::string& password, const std::string& outFolder) {
    sfx_test::SfxFolders folders;
    // Must precede the run, since the listing and reads below use the same folder.
    if (!outFolder.empty()) folders.out = outFolder;
    sfx_test::RunResult run = sfx_test::RunStub(folders, ReadFileBytes(program), password);
    StubUnpack result;
    result.extract = run.extract;
    result.texts = run.prompts.Texts();
    result.names = sfx_test::SfxFolders::List(folders.out);
    for (const std::string& name : result.names) {
        // Folders stay in names but get no entry in files.
        if (name.empty() || name.back() == '\\') continue;
        const sfx_test::Bytes bytes = ReadFileBytes(folders.out + "\\" + name);
        result.files[name] = std::string(bytes.begin(), bytes.end());
    }
    return result;
}
