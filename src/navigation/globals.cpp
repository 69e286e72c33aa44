// navigation/globals.cpp
#include "navigation/navigation.h"

int16_t ScrollStep;
const char VersionText[] = PELIX_VERSION;  // from CMakeLists.txt
