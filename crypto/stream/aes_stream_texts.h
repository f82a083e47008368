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
