#pragma once

#include <memory>
#include <string>

class CFileCoder;
class HandleZipWriter;

// One self-extractor build around the coder: the encoder of the Explorer queue and the drop
// workers each hold their own ZIP writer handle (none while no build is open).

// Opens the build's collection ZIP file once, at the place table selfextractor names. True at
// once, `folder` untouched, while `zip` is open; otherwise `folder` (when given) receives the
// self-extractor's folder when the ZIP file was opened.
bool OpenSelfExtractorZip(CFileCoder& coder, std::unique_ptr<HandleZipWriter>& zip, std::string* folder);
// Closes the ZIP file, builds the self-extractor from it and discards the ZIP file and its
// placeholder rows. False without an open build, or when the self-extractor was not made (a
// build that holds no file makes none).
bool FinishSelfExtractor(CFileCoder& coder, std::unique_ptr<HandleZipWriter>& zip);
