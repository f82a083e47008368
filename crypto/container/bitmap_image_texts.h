#pragma once

// Failure texts of the bitmap image (ANSI; the Japanese ones are Shift-JIS in the binary).
// Placeholders: %s the path, %d the least depth.
extern const char kImageTextNotEncrypted[];
extern const char kImageTextOpenFailed[];
extern const char kImageTextDepthLoad[];
extern const char kImageTextDepthHead[];
extern const char kImageTextCompressed[];
extern const char kImageTextFormatErrors[];
extern const char kImageTextReadFailed[];
extern const char kImageTextJpegOpen[];
extern const char kImageTextJpegParse[];
extern const char kImageTextOpenEncrypted[];
extern const char kImageTextFileHeaderShort[];
extern const char kImageTextInfoHeaderBad[];
extern const char kImageTextDepthEncrypted[];
extern const char kImageTextCompressedEncrypted[];
extern const char kImageTextBaseHeaderShort[];
extern const char kImageTextBaseHeaderSizeShort[];
extern const char kImageTextCreateFailed[];
