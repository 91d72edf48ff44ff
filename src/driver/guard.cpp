// src/driver/guard.cpp: PLACEHOLDER until the tag file guard lands.
#include "driver/driver.h"

int isSourceFile(const char *) { return 0; }
