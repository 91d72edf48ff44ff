// src/driver/driver.h: the program entry and the tag file guard.
#ifndef RIVOR_DRIVER_H
#define RIVOR_DRIVER_H

// True when name exists, has a first line, and that line is no tag line.
int isSourceFile(const char *name);

// Make TagFile.fd, just opened, the output of the files to come.
void startTagOutput(void);
// Tag one source file into TagFile.fd, as a run of one name on one CPU
// tags it: a failed first scan is taken back and the file scanned once
// more in retry mode.
void createTagsForFile(const char *name);

// The whole program: options, file loops, post-processing; never returns.
[[noreturn]] void driverMain(int argc, char **argv);

#endif
