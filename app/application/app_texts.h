#pragma once

// User-visible texts of the application object and the main window, in the ANSI code page.
extern const char kNullNalboText[];
extern const char kNalboTimeoutText[];
// Takes the database result code and the failing step.
extern const char kInitFailedFormat[];
extern const char kErrorBoxCaption[];
extern const char kOpeningDecryptedFileText[];
extern const char kMainWindowCaption[];
