/*
 * Defines the failure texts that CTImage hands to SetError. Those with a placeholder serve as the
 * format itself, so its type must match the argument passed; those without one go through "%s".
 * Including the header gives these const arrays external linkage, which they would otherwise lack.
 */
#include "crypto/container/bitmap_image_texts.h"

const char kImageTextNotEncrypted[] = "Not an encrypted file %s";
const char kImageTextOpenFailed[] = "The system failed to open the file. %s";
const char kImageTextDepthLoad[] = "The bitmap depth is below %d. ";
const char kImageTextDepthHead[] = "The bitmap depth is below %d.";
const char kImageTextCompressed[] = "The system cannot process a compressed type of bitmap.";
const char kImageTextFormatErrors[] = "There are errors in the bitmap format.";
// Covers a failed size check, seek, allocation or read in Load, and a failed allocation in
// LoadHead.
const char kImageTextReadFailed[] = "データの読み込みに失敗しました。CTImage::Load エラー。";
const char kImageTextJpegOpen[] = "画像を開けませんでした。%s";
const char kImageTextJpegParse[] = "Jpeg解析エラー";
const char kImageTextOpenEncrypted[] = "The system could not open the encrypted file. %s";
const char kImageTextFileHeaderShort[] =
    "The system could not load the bitmap header.  The encrypted file is corrupted. %s";
// Also the text of an info header with both colour counts set.
const char kImageTextInfoHeaderBad[] =
    "The system could not load the bitmap header.  The encrypted file is corrupted.%s";
// The 24 is part of the wording, so it has to change together with the check in OpenEncrypted.
const char kImageTextDepthEncrypted[] =
    "The system could not load the bitmap header.  The encrypted file is corrupted. (depth < 24 )";
const char kImageTextCompressedEncrypted[] =
    "The system could not load the bitmap header.  The encrypted file is corrupted. (copressed type of header) %s";
const char kImageTextBaseHeaderShort[] =
    "The system could not read the base header.  The encrypted file is corrupted. %s";
const char kImageTextBaseHeaderSizeShort[] =
    "The system could not read the size of the base header.  The encrypted file is corrupted. %s";
const char kImageTextCreateFailed[] = "暗号ファイルを作ることができません。%s";
