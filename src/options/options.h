// src/options/options.h: the run's settings, the help texts and the parser
// that fills the settings from RIVOR and the command line.  The settings
// are only read once the files are being scanned.
#ifndef RIVOR_OPTIONS_H
#define RIVOR_OPTIONS_H

#include <stddef.h>

enum LocateMode {
    LOCATE_DEFAULT = 0,       // macros by line number, all else by pattern
    LOCATE_LINE_NUMBERS = 1,  // -n
    LOCATE_PATTERNS = 2       // -N
};

struct IncludeFlags {
    int macros;      // d: TT_DEF
    int enumValues;  // e: TT_ENUM
    int functions;   // f: TT_FUNC
    int typeTags;    // g: TT_TAG
    int prototypes;  // p: TT_PROTO
    int typedefs;    // t: TT_TYPE
    int variables;   // v: TT_VAR
    int prefix;      // P: file-local tags start with "file:"
    int statics;     // S: file-local tags are written at all
    int members;     // m: TT_MEMBER
    int namespaces;  // n: TT_NAMESPACE
    int qualified;   // q: a scoped tag gets a second line, "scope::name"
};

struct IgnoreList {
    char **list;     // heap array of max entries; the first count are used
    unsigned count;  // entries holding a heap copy of a token
    unsigned max;    // entries allocated
};

enum { MAX_HEADER_EXT = 100 };

struct OptionInfo {
    IncludeFlags include;
    IgnoreList ignore;
    int append;                 // -a
    int backward;               // -B / -F: '?' instead of '/'
    int extended;               // -X: kind, line, scope and more after the address
    int locate;                 // a LocateMode
    int unsorted;               // -u
    int warnings;               // -W / -w
    int xref;                   // -x
    const char *fileList;       // -L; null when unset, "-" is stdin
    const char *tagFileName;    // -f / -o; "-" is standard output
    const char *headerExt[MAX_HEADER_EXT + 1];  // null-terminated
};
extern OptionInfo Option;

// Apply the options in RIVOR, if it is set.
void parseEnvironmentOptions(void);
// Apply the options in args (null-terminated, no program name); return the
// index of the first argument that is not an option or a parameter.
int parseOptions(char **args);
// Apply one -i list to the inclusion flags.
void applyTagInclusionList(const char *list);
// Append the whitespace-separated tokens of a file to the ignore list.
void readIgnoreListFromFile(const char *name);
// Free every ignore-list entry and the array; the list is empty afterwards.
void freeIgnoreList(void);
// Allocates the ignore-list array and its entries (realloc; entries are
// freed with free).  Tests swap it to make an allocation fail.
extern void *(*IgnoreListRealloc)(void *block, size_t size);
// Allocates the words of RIVOR and their table (malloc; freed with free).
// Tests swap it to make an allocation fail.
extern void *(*EnvArgAlloc)(size_t size);

// Print banner, usage, short help and the error on stderr; exit 1.
[[noreturn]] void printUsage(const char *error);
// Print banner, usage and the long help on stdout; exit 0.
[[noreturn]] void printLongHelp(void);

#endif
