#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names that come from outside (container headers, self-extractor records, ZIP entries) become
// paths only through these reductions: nothing of them may name a drive, a parent folder, a
// device or a stream, so whatever they say, the result stays inside the folder it is joined to.
//
// Names are ANSI texts; `isLead` tells the lead bytes of the code page they are in, so that a
// trail byte equal to "\" (0x5C in Shift-JIS) is never taken for a separator. A lead byte
// followed by a byte below 0x40 (no trail byte) or by nothing makes a component unusable.

using LeadByteTest = bool (*)(unsigned char byte);

// The lead-byte test of the process's ANSI code page.
bool IsProcessAnsiLeadByte(unsigned char byte);

// True when the path starts with a drive ("C:").
bool HasDrivePrefix(std::string_view path);

// Splits a relative path into checked components. "\" and "/" separate; a leading drive ("C:")
// and empty, "." and ".." components (and any of dots and blanks alone) are dropped, so
// "..\x", "C:\x", "\x" and "\\server\x" stay below the folder. False when nothing is left or a
// remaining component is unusable as a file name (see IsUsableComponent); `components` is
// cleared then.
bool SplitRelativePath(std::string_view path, std::vector<std::string>* components,
                       LeadByteTest isLead = IsProcessAnsiLeadByte);

// The bare file name of a path: its last component after the reduction above (the folders
// before it are not looked at), or the empty text when it reduces to nothing usable.
std::string ReduceToBareName(std::string_view path, LeadByteTest isLead = IsProcessAnsiLeadByte);

// True when the component can name a file inside a folder: not empty, no separator, none of
// the characters < > : " | ? * and no control character (outside double-byte characters), not
// made of dots and blanks alone, and not a reserved device name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$; also with an extension or trailing blanks).
bool IsUsableComponent(std::string_view component, LeadByteTest isLead = IsProcessAnsiLeadByte);
