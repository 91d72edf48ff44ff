// src/options/args.cpp: fills Option from the RIVOR variable and from the
// command line: single-letter options in clusters, --help, the -i type
// list, the -h header extensions and the -I ignore list.
#include "options/options.h"

#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// The words of RIVOR, each ended by a NUL, and the null-terminated table
// of them that is parsed, both sized from the value.  Options keep pointers
// into the words (-f, -L, -h), so they live for the whole run; only a later
// call, which the tests make after putting Option back, frees them.
static char *EnvArgList;
static char **EnvArgTable;

enum {
    IGNORE_TOKEN_MAX = 255,  // longest token read from an ignore-list file
    IGNORE_SPARE = 10        // entries added beyond the need by an in-line -I
};

void *(*IgnoreListRealloc)(void *block, size_t size) = realloc;
void *(*EnvArgAlloc)(size_t size) = malloc;

[[noreturn]] static void reportBadCharacter(const char *format, char c)
{
    static char message[64];
    snprintf(message, sizeof message, format, c);
    printUsage(message);
}

void applyTagInclusionList(const char *list)
{
    int include = 1;
    for (const char *p = list; *p != '\0'; p++) {
        int *flag = NULL;
        switch (*p) {
        case '+': include = 1; continue;
        case '-': include = 0; continue;
        case '=':
            Option.include.macros = 0;
            Option.include.enumValues = 0;
            Option.include.functions = 0;
            Option.include.typeTags = 0;
            Option.include.prototypes = 0;
            Option.include.typedefs = 0;
            Option.include.variables = 0;
            Option.include.members = 0;
            Option.include.namespaces = 0;
            Option.include.prefix = 0;
            Option.include.statics = 0;
            Option.include.qualified = 0;
            include = 1;
            continue;
        case 'd': flag = &Option.include.macros; break;
        case 'e': flag = &Option.include.enumValues; break;
        case 'f': flag = &Option.include.functions; break;
        case 'g': flag = &Option.include.typeTags; break;
        case 'p': flag = &Option.include.prototypes; break;
        case 't': flag = &Option.include.typedefs; break;
        case 'v': flag = &Option.include.variables; break;
        case 'm': flag = &Option.include.members; break;
        case 'n': flag = &Option.include.namespaces; break;
        case 'P': flag = &Option.include.prefix; break;
        case 'S': flag = &Option.include.statics; break;
        case 'q': flag = &Option.include.qualified; break;
        default: reportBadCharacter("-i: Invalid tag option '%c'", *p);
        }
        *flag = include;
    }
}

static int isHeaderSeparator(char c)
{
    return c == '.' || c == ',' || c == ';';
}

// The list is cut in place: the extensions point into the parameter.
// Option.headerExt has room for MAX_HEADER_EXT; the rest is left uncut and
// named on stderr, so that no extension is lost without a word.
static void setHeaderExtensions(char *list)
{
    struct stat st;
    if (stat(list, &st) == 0)
        printUsage("-h: Invalid list");
    int n = 0;
    char *p = list;
    for (;;) {
        while (isHeaderSeparator(*p))
            p++;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && !isHeaderSeparator(*p))
            p++;
        if (n == MAX_HEADER_EXT) {
            fprintf(stderr, "-h: More than %d extensions; ignored from \"%.*s\" on\n",
                    MAX_HEADER_EXT, (int)(p - start), start);
            break;
        }
        Option.headerExt[n++] = start;
        if (*p != '\0')
            *p++ = '\0';
    }
    Option.headerExt[n] = NULL;
}

// A failed allocation costs the tokens not yet stored; the list always
// holds exactly count entries.
static void reportIgnoreListFailure(void)
{
    perror("Cannot create ignore list");
}

static char *copyToken(const char *token, size_t length)
{
    char *copy = (char *)IgnoreListRealloc(NULL, length + 1);
    if (copy != NULL) {
        memcpy(copy, token, length);
        copy[length] = '\0';
    }
    return copy;
}

// Make room for max entries in all; 1 on success, 0 with the list as it was.
static int growIgnoreList(unsigned max)
{
    if ((size_t)max > (size_t)-1 / sizeof(char *))
        return 0;
    char **list = (char **)IgnoreListRealloc(Option.ignore.list, max * sizeof(char *));
    if (list == NULL)
        return 0;
    Option.ignore.list = list;
    Option.ignore.max = max;
    return 1;
}

static int isIgnoreSeparator(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n';
}

static void addIgnoreTokens(const char *list)
{
    const char *p = list;
    for (;;) {
        while (isIgnoreSeparator(*p))
            p++;
        if (*p == '\0')
            return;
        const char *start = p;
        while (*p != '\0' && !isIgnoreSeparator(*p))
            p++;
        if (Option.ignore.count + 1 > Option.ignore.max) {
            if (Option.ignore.count > UINT_MAX - 1 - IGNORE_SPARE ||
                !growIgnoreList(Option.ignore.count + 1 + IGNORE_SPARE)) {
                reportIgnoreListFailure();
                return;
            }
        }
        char *copy = copyToken(start, (size_t)(p - start));
        if (copy == NULL) {
            reportIgnoreListFailure();
            return;
        }
        Option.ignore.list[Option.ignore.count++] = copy;
    }
}

// Next token of at most 255 characters; a longer run of non-white
// characters comes out in pieces.  1 when a token was read.
static int readIgnoreToken(FILE *fp, char token[IGNORE_TOKEN_MAX + 1])
{
    return fscanf(fp, "%255s", token) == 1;
}

void readIgnoreListFromFile(const char *name)
{
    FILE *fp = fopen(name, "r");
    if (fp == NULL) {
        perror(name);
        exit(1);
    }
    char token[IGNORE_TOKEN_MAX + 1];
    unsigned counted = 0;
    unsigned room = UINT_MAX - Option.ignore.count;
    while (readIgnoreToken(fp, token)) {
        if (counted == room) {
            // More tokens than the count can hold: no array is that large.
            reportIgnoreListFailure();
            fclose(fp);
            return;
        }
        counted++;
    }
    rewind(fp);

    unsigned need = Option.ignore.count + counted;
    if (need > Option.ignore.max && !growIgnoreList(need)) {
        reportIgnoreListFailure();
        fclose(fp);
        return;
    }
    // The file may have changed since it was counted: store no more than
    // the room made for it, and no more than it still holds.
    for (unsigned i = 0; i < counted && readIgnoreToken(fp, token); i++) {
        char *copy = copyToken(token, strlen(token));
        if (copy == NULL) {
            reportIgnoreListFailure();
            break;
        }
        Option.ignore.list[Option.ignore.count++] = copy;
    }
    fclose(fp);
}

static void setIgnoreList(const char *parameter)
{
    char c = parameter[0];
    if (c == '\0' || c == '.' || c == '/' || c == '\\')
        readIgnoreListFromFile(parameter);
    else
        addIgnoreTokens(parameter);
}

static int takesParameter(char letter)
{
    return letter == 'f' || letter == 'o' || letter == 'L' || letter == 'i' ||
           letter == 'h' || letter == 'I';
}

static void applyParameter(char letter, char *parameter)
{
    switch (letter) {
    case 'f':
    case 'o': Option.tagFileName = parameter; break;
    case 'L': Option.fileList = parameter; break;
    case 'i': applyTagInclusionList(parameter); break;
    case 'h': setHeaderExtensions(parameter); break;
    case 'I': setIgnoreList(parameter); break;
    }
}

static void applyLetter(char letter)
{
    switch (letter) {
    case 'a': Option.append = 1; break;
    case 'B': Option.backward = 1; break;
    case 'F': Option.backward = 0; break;
    case 'd': Option.include.macros = 1; break;
    case 's': Option.include.statics = 1; Option.include.prefix = 1; break;
    case 'S': Option.include.statics = 1; Option.include.prefix = 0; break;
    case 't': Option.include.typedefs = 1; break;
    case 'T': Option.include.typeTags = 1; Option.include.typedefs = 1; break;
    case 'n': Option.locate = LOCATE_LINE_NUMBERS; break;
    case 'N': Option.locate = LOCATE_PATTERNS; break;
    case 'u': Option.unsorted = 1; break;
    case 'w': Option.warnings = 0; break;
    case 'W': Option.warnings = 1; break;
    case 'x': Option.xref = 1; break;
    case 'X': Option.extended = 1; break;
    case '?': printLongHelp();
    default: reportBadCharacter("Invalid option character: '%c'", letter);
    }
}

int parseOptions(char **args)
{
    int i = 0;
    while (args[i] != NULL && args[i][0] == '-') {
        int next = i + 1;
        for (char *p = args[i] + 1; *p != '\0';) {
            char letter = *p++;
            if (letter == '-') {
                // "--help" is the one long option; any other text after a
                // '-' is read as further letters.
                if (strcmp(p, "help") == 0)
                    printLongHelp();
                continue;
            }
            if (!takesParameter(letter)) {
                applyLetter(letter);
                continue;
            }
            // The rest of the argument, else the whole next one, taken as
            // it is even when it is empty or starts with '-'.
            char *parameter = p;
            if (*parameter == '\0') {
                parameter = args[next];
                if (parameter == NULL)
                    reportBadCharacter("-%c: Parameter missing", letter);
                next++;
            }
            applyParameter(letter, parameter);
            break;
        }
        i = next;
    }
    return i;
}

void parseEnvironmentOptions(void)
{
    const char *value = getenv("RIVOR");
    if (value == NULL)
        return;
    // Every word but the last is ended by a space, so length characters
    // make at most length / 2 + 1 words, and at most length bytes of word
    // characters and NULs between words; one more for the final NUL.
    size_t length = strlen(value);
    size_t slots = length / 2 + 2;
    free(EnvArgTable);
    free(EnvArgList);
    EnvArgTable = NULL;
    EnvArgList = NULL;
    if (slots > SIZE_MAX / sizeof *EnvArgTable)
        errno = ENOMEM;
    else if ((EnvArgTable = (char **)EnvArgAlloc(slots * sizeof *EnvArgTable)) != NULL)
        EnvArgList = (char *)EnvArgAlloc(length + 1);
    if (EnvArgList == NULL) {
        perror("Insufficient memory");
        exit(1);
    }
    char **args = EnvArgTable;
    char *text = EnvArgList;
    size_t words = 0;
    size_t used = 0;  // bytes stored in text
    int inWord = 0;
    for (const char *p = value; *p != '\0'; p++) {
        char c = *p;
        if (c == '\\') {
            // The escaped character is part of a word, whatever it is; a
            // trailing backslash escapes nothing.
            if (*++p == '\0')
                break;
            c = *p;
        } else if (c == ' ') {
            if (inWord) {
                text[used++] = '\0';
                words++;
                inWord = 0;
            }
            continue;
        }
        if (!inWord) {
            args[words] = &text[used];
            inWord = 1;
        }
        text[used++] = c;
    }
    text[used] = '\0';
    if (inWord)
        words++;
    args[words] = NULL;
    parseOptions(args);
}

void freeIgnoreList(void)
{
    for (unsigned i = Option.ignore.count; i > 0; i--)
        free(Option.ignore.list[i - 1]);
    free(Option.ignore.list);
    Option.ignore.list = NULL;
    Option.ignore.count = 0;
    Option.ignore.max = 0;
}
