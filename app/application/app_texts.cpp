// Compiled with the Japanese code page as execution character set: the texts are Shift-JIS.
#include "app/application/app_texts.h"

const char kNullNalboText[] = "The system has not been initialized. \r\nPlease wait.\r\n(NULL NALBO)";
const char kNalboTimeoutText[] = "The system has not been initialized. \r\nPlease wait.\r\n(NALBO TIMEOUT)";
const char kInitFailedFormat[] = "The system has failed to be initialized.\r\nPlease re-start Sentravo.(%d, %d)";
const char kErrorBoxCaption[] = "zQKメッセージ";
const char kOpeningDecryptedFileText[] = "An application is opening a decrypted file.";
const char kMainWindowCaption[] = "Sentravo";
