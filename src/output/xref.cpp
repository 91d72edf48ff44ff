// src/output/xref.cpp: PLACEHOLDER until the cross-reference writer lands.
#include "output/output.h"

void writeXrefEntry(const TagToken *, int) { TagFile.numTags++; }
