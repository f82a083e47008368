#pragma once

#include <string>

// The work folder where opened containers are decrypted: the local application data folder with
// "\Chromlet", created when missing; "C:\Temp" when the shell cannot name that folder.
std::string GetWorkFolder();
void GetWorkFolder(char* out, size_t outSize);
// A new subfolder of the work folder named by four random letters (a-z, A-Z). A name that is
// already taken is drawn again, so two opens in the same moment never share a folder. Empty when
// no folder could be created.
std::string MakeTempWorkSubfolder();
void MakeTempWorkSubfolder(char* out, size_t outSize);
