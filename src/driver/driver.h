// src/driver/driver.h: the program entry, and the end of a run of
// --update, which the main flow calls.
#ifndef RIVOR_DRIVER_H
#define RIVOR_DRIVER_H

struct RunInfo;
struct RunSet;

// The whole program: options, file loops, post-processing; never returns.
[[noreturn]] void driverMain(int argc, char **argv);

// What a run for --refs sets besides the options given (the fuzz target
// takes them too).
void takeRefsOptions(void);

// Write the new tag file: the old one without the lines that go, and the
// run's new lines, sorted in (from the sets' runs) or at the end (unsorted,
// from the scratch output).  1 when done.
int updateTagFile(RunInfo *run, RunSet *sets, int numSets);

#endif
