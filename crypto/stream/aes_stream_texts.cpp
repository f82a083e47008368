/*
 * Holds the messages that the stream's writer and reader put into errorText when they return -1.
 * EncryptAesStream names its texts directly, while DecryptAesStream takes them through a table, so
 * another reader can supply its own wording for the same failures.
 */
#include "crypto/stream/aes_stream_texts.h"

namespace aes_stream_text {

// The header's extern declarations give these const arrays external linkage; without that include
// they would be local to this file.
const char kEncNoCryptContext[] = "暗号化できませんでした。crypto contextハンドルが取得できませんでした。";
const char kEncRandomFailed[] = "暗号化できませんでした。乱数生成Windows APIが機能しませんでした。";
const char kEncWriteHead[] = "暗号化できませんでした。AESヘッダーを書き込むことができませんでした。";
const char kEncWriteKeyBlock[] = "暗号化できませんでした。Error: Could not write iv_key data";
const char kEncWriteKeyHmac[] = "暗号化できませんでした。Error: Could not write iv_key HMAC";
const char kEncWriteData[] = "The encryption failed.  The system could not write a block encrypted data.";
const char kEncReadSource[] = "The encryption failed.  The system could not read the file to encrypt.";
const char kEncWriteCount[] = "The encryption failed.  The system could not write the file size modulo.";
const char kEncWriteDataHmac[] = "暗号化できませんでした。Error: Could not write the file HMAC";
const char kDecTooSmall[] = "The decryption failed.  The file is too small to decrypt.  The encrypted file may be corrupted.";
const char kDecReadHead[] = "The decryption failed.  The system could not read the AES header of the file. The encrypted file is corrupted.";
// Formatted into a 512-byte buffer, so a longer result is cut. A head byte of 0x80 shows as
// ffffff80.
const char kDecBadHeadFormat[] = "復元できませんでした。AESヘッダーが壊れています。[%x, %x, %x])";
const char kDecBadVersionFormat[] = "復元できませんでした。AESバージョンが異なります。暗号ファイルが変更されている可能性があります。エラーバージョン %d";
const char kDecReadKeyBlock[] = "The decryption failed.  The encrypted file is corrupted.  Error reading input file IV and key.:";
const char kDecReadKeyHmac[] = "The decryption failed.  The encrypted file is corrupted. Error reading input file digest.";
// Reported for a key block HMAC mismatch, and in version 0, which has no key block, for a data
// HMAC mismatch.
const char kDecAlteredOrWrongKey[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Message has been altered or password is incorrect";
const char kDecReadRing[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error reading input file ring:";
// Fewer than 48 bytes remain and they are not exactly the trailer (33 bytes, 32 in version 0): 40
// gives (1:40).
const char kDecCorrupt1Format[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (1:%d).";
const char kDecCorrupt2[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (2).";
const char kDecReadData[] = "The decryption failed.  The encrypted file is corrupted.";
// A version 2 stream with two data blocks that lost its last 3 bytes leaves 62, and 62 - 48 gives
// (3:14).
const char kDecCorrupt3Format[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (3:%d).";
const char kDecWriteData[] = "The decryption failed.  The system could not write a decoded data block.";
const char kDecAltered[] = "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Message has been altered and should not be trusted";

} // namespace aes_stream_text

// Filled by position: every field is a const char*, so a swapped pair still compiles but could
// hand a printf format the wrong arguments.
const AesStreamDecryptTexts kProgramDecryptTexts = {
    aes_stream_text::kDecTooSmall,         aes_stream_text::kDecReadHead,
    aes_stream_text::kDecBadHeadFormat,    aes_stream_text::kDecBadVersionFormat,
    aes_stream_text::kDecReadKeyBlock,     aes_stream_text::kDecReadKeyHmac,
    aes_stream_text::kDecAlteredOrWrongKey, aes_stream_text::kDecReadRing,
    aes_stream_text::kDecCorrupt1Format,   aes_stream_text::kDecCorrupt2,
    aes_stream_text::kDecReadData,         aes_stream_text::kDecCorrupt3Format,
    aes_stream_text::kDecWriteData,        aes_stream_text::kDecAltered,
};
