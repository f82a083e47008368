#pragma once

// Failure texts of the AES stream, exactly as users and the error log see them. The narrow texts
// are in the ANSI code page (Shift-JIS); the *Format texts take printf arguments as noted.

namespace aes_stream_text {

extern const char kEncNoCryptContext[];
extern const char kEncRandomFailed[];
extern const char kEncWriteHead[];
extern const char kEncWriteKeyBlock[];
extern const char kEncWriteKeyHmac[];
extern const char kEncWriteData[];
extern const char kEncReadSource[];
extern const char kEncWriteCount[];
extern const char kEncWriteDataHmac[];
extern const char kDecTooSmall[];
extern const char kDecReadHead[];
extern const char kDecBadHeadFormat[];    // three unmasked head bytes, each sign-extended, %x
extern const char kDecBadVersionFormat[]; // the version byte, %d
extern const char kDecReadKeyBlock[];
extern const char kDecReadKeyHmac[];
extern const char kDecAlteredOrWrongKey[];
extern const char kDecReadRing[];
extern const char kDecCorrupt1Format[];   // bytes behind the key block, %d
extern const char kDecCorrupt2[];
extern const char kDecReadData[];
extern const char kDecCorrupt3Format[];   // bytes of the last piece read, %d
extern const char kDecWriteData[];
extern const char kDecAltered[];

} // namespace aes_stream_text

// The failure texts of one reader of the stream: the program's (above) or the self-extractor's.
struct AesStreamDecryptTexts {
    const char* tooSmall;
    const char* readHead;
    const char* badHeadFormat;    // three unmasked head bytes, each sign-extended, %x
    const char* badVersionFormat; // the version byte, %d
    const char* readKeyBlock;
    const char* readKeyHmac;
    const char* alteredOrWrongKey;
    const char* readRing;
    const char* corrupt1Format;   // bytes behind the key block, %d
    const char* corrupt2;
    const char* readData;
    const char* corrupt3Format;   // bytes of the last piece read, %d
    const char* writeData;
    const char* altered;
};

// The program's texts, as a table.
extern const AesStreamDecryptTexts kProgramDecryptTexts;
