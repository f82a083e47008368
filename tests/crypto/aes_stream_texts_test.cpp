/*
 * Checks each message constant against its wording, so that a text saved in another encoding or
 * reworded by accident is caught. A table pairs the constants with UTF-8 copies; the test converts
 * each constant from code page 932 and compares the two as strings. A failed conversion generally
 * comes back as a marker in angle brackets, which matches no table entry and so shows up as an
 * ordinary mismatch. Placeholders such as %x and %d are compared as plain characters, since
 * nothing is formatted here.
 */
#include "crypto/stream/aes_stream_texts.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The program's texts are Shift-JIS; compare them with the texts as written, in UTF-8.
std::string ShiftJisToUtf8(const std::string& sjis) {
#ifdef _WIN32
    // One wide character per input byte is enough, as a CP932 character takes one or two bytes;
    // the extra one is for the terminator, which the length -1 makes the call convert too.
    std::wstring wide(sjis.size() + 1, L'\0');
    // The flag makes invalid bytes fail the call instead of being replaced. As n counts the
    // terminator, even an empty text gives 1, and 0 can only mean failure.
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, sjis.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    if (n <= 0) return "<not Shift-JIS>";
    std::string utf8(4 * n, '\0');
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr);
    // m counts the terminating zero as well, which must go or the comparison with the table would
    // fail.
    utf8.resize(m > 0 ? m - 1 : 0);
    return utf8;
#else
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    // iconv takes a non-const input pointer, hence the copy. The 4 extra bytes keep the output
    // buffer non-empty for an empty text.
    std::string in = sjis, out(4 * sjis.size() + 4, '\0');
    char* ip = &in[0];
    char* op = &out[0];
    size_t il = in.size(), ol = out.size();
    // The call lowers ol to the room left over. The two bytes 95 9C get a buffer of 12 and become
    // 3 bytes of UTF-8, so ol ends at 9 and the text is cut to 12 - 9 = 3.
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is examined, so the failure return does not leak the descriptor.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "<not Shift-JIS>";
    out.resize(out.size() - ol);
    return out;
#endif
}

struct TextCase {
    const char* program;
    const char* written;
};

// The texts as users read them (UTF-8 here; the program holds them in Shift-JIS).
const TextCase kTexts[] = {
    {aes_stream_text::kEncNoCryptContext, "暗号化できませんでした。crypto contextハンドルが取得できませんでした。"},
    {aes_stream_text::kEncRandomFailed, "暗号化できませんでした。乱数生成Windows APIが機能しませんでした。"},
    {aes_stream_text::kEncWriteHead, "暗号化できませんでした。AESヘッダーを書き込むことができませんでした。"},
    {aes_stream_text::kEncWriteKeyBlock, "暗号化できませんでした。Error: Could not write iv_key data"},
    {aes_stream_text::kEncWriteKeyHmac, "暗号化できませんでした。Error: Could not write iv_key HMAC"},
    {aes_stream_text::kEncWriteData, "The encryption failed.  The system could not write a block encrypted data."},
    {aes_stream_text::kEncReadSource, "The encryption failed.  The system could not read the file to encrypt."},
    {aes_stream_text::kEncWriteCount, "The encryption failed.  The system could not write the file size modulo."},
    {aes_stream_text::kEncWriteDataHmac, "暗号化できませんでした。Error: Could not write the file HMAC"},
    {aes_stream_text::kDecTooSmall, "The decryption failed.  The file is too small to decrypt.  The encrypted file may be corrupted."},
    {aes_stream_text::kDecReadHead, "The decryption failed.  The system could not read the AES header of the file. The encrypted file is corrupted."},
    {aes_stream_text::kDecBadHeadFormat, "復元できませんでした。AESヘッダーが壊れています。[%x, %x, %x])"},
    {aes_stream_text::kDecBadVersionFormat, "復元できませんでした。AESバージョンが異なります。暗号ファイルが変更されている可能性があります。エラーバージョン %d"},
    {aes_stream_text::kDecReadKeyBlock, "The decryption failed.  The encrypted file is corrupted.  Error reading input file IV and key.:"},
    {aes_stream_text::kDecReadKeyHmac, "The decryption failed.  The encrypted file is corrupted. Error reading input file digest."},
    {aes_stream_text::kDecAlteredOrWrongKey, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Message has been altered or password is incorrect"},
    {aes_stream_text::kDecReadRing, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error reading input file ring:"},
    {aes_stream_text::kDecCorrupt1Format, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (1:%d)."},
    {aes_stream_text::kDecCorrupt2, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (2)."},
    {aes_stream_text::kDecReadData, "The decryption failed.  The encrypted file is corrupted."},
    {aes_stream_text::kDecCorrupt3Format, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Input file is corrupt (3:%d)."},
    {aes_stream_text::kDecWriteData, "The decryption failed.  The system could not write a decoded data block."},
    {aes_stream_text::kDecAltered, "復元できませんでした。暗号ファイルが変更されている可能性があります。Error: Message has been altered and should not be trusted"},
};

TEST(AesStreamTexts, ExactlyAsWrittenInShiftJis) {
    for (const TextCase& t : kTexts) EXPECT_EQ(ShiftJisToUtf8(t.program), t.written);
    // 復 is 0x95 0x9C in Shift-JIS: the narrow texts really are in the Japanese code page.
    EXPECT_EQ(static_cast<unsigned char>(aes_stream_text::kDecAltered[0]), 0x95);
    // Without the cast, a signed char would compare as -100 and never equal 0x9C.
    EXPECT_EQ(static_cast<unsigned char>(aes_stream_text::kDecAltered[1]), 0x9C);
}

} // namespace
