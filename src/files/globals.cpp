// files/globals.cpp: file state; start values come from FilesInit.
#include "files/files.h"

NameStr LastOpenName;
NameStr LastBlockName;
bool CritErrorSeen;
uint8_t CritErrorCode;
