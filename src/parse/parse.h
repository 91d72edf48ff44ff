// src/parse/parse.h: the declaration analysis of one source file.
#ifndef RIVOR_PARSE_H
#define RIVOR_PARSE_H

#include "input/input.h"
#include "output/output.h"

// Open name on scan and put the tags of its whole text into sink, their
// lines naming the file tagName (null: name), the stream's tolerant rules
// on when retryMode is set.  1 when the scan ended normally or the file
// was skipped (its message written), 0 when the scan failed and a scan in
// retry mode may do better.
int tagSourceFile(ScanInfo *scan, TagSink *sink, const char *name, const char *tagName,
                  int retryMode);

// For --refs: put into sink the line of every occurrence in name of the
// names Option.refs holds, the file read as tagSourceFile reads it (both
// scans, when the first fails).  Returns 1; a file that cannot be read
// has its message written and file.readError set.
int refsSourceFile(ScanInfo *scan, TagSink *sink, const char *name);

#endif
