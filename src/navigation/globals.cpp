// navigation/globals.cpp
#include "navigation/navigation.h"

// Defines the scroll step that line moves set and the version text ShowVersion appends.
int16_t ScrollStep;
const char VersionText[] = "4.00A";
