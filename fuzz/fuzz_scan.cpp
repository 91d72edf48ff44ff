// fuzz/fuzz_scan.cpp: libFuzzer target.  One input's bytes go through the
// whole analysis as a source file through the driver's own per-file
// procedure (the rescan in retry mode included), three times: tag lines with
// search patterns, tag lines with line numbers from a header, and the
// cross-reference listing.  Besides the sanitizers, every tag line written
// is handed to the tag file guard itself, which must accept it as a first
// line (and a pattern must not close early or stay open), so that a
// hostile source can never leave a tag file that cannot be rewritten.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "driver/driver.h"
#include "driver/driver_int.h"
#include "input/input.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"

// Option is constant-initialised, so this copy holds the defaults.
static const OptionInfo DefaultOption = Option;

static char sourceC[64];
static char sourceH[64];
static char probe[64];  // one output line at a time, for the guard
static int fdC = -1, fdH = -1, fdProbe = -1;
static FILE *out;

static int makeSource(char *name, const char *suffix)
{
    const char *dir = getenv("TMPDIR");
    snprintf(name, 64, "%s/rivor-fuzz-XXXXXX%s", dir != NULL && *dir ? dir : "/tmp", suffix);
    int fd = mkstemps(name, (int)strlen(suffix));
    if (fd < 0) {
        perror(name);
        abort();
    }
    return fd;
}

static void removeSources(void)
{
    unlink(sourceC);
    unlink(sourceH);
    unlink(probe);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fdC = makeSource(sourceC, ".c");
    fdH = makeSource(sourceH, ".h");
    fdProbe = makeSource(probe, "");
    atexit(removeSources);
    out = tmpfile();
    if (out == NULL) {
        perror("tmpfile");
        abort();
    }
    return 0;
}

// A NUL in the first BINARY_PROBE bytes makes a binary file, which is not
// scanned; such an input goes in after a first line of a comment that long,
// so that the analysis sees its NULs all the same.
static const size_t Pad = BINARY_PROBE;

static int needsPad(const uint8_t *data, size_t size)
{
    return memchr(data, '\0', size < Pad ? size : Pad) != NULL;
}

static void setSource(int fd, const uint8_t *data, size_t size)
{
    size_t pad = 0;
    if (needsPad(data, size)) {
        static char line[BINARY_PROBE];
        memset(line, ' ', sizeof line);
        memcpy(line, "/*", 2);
        memcpy(line + sizeof line - 3, "*/\n", 3);
        pad = sizeof line;
        if (pwrite(fd, line, pad, 0) != (ssize_t)pad) {
            perror("source");
            abort();
        }
    }
    if (pwrite(fd, data, size, (off_t)pad) != (ssize_t)size ||
        ftruncate(fd, (off_t)(pad + size)) != 0) {
        perror("source");
        abort();
    }
}

static void fail(const char *why, const char *line, size_t length)
{
    fprintf(stderr, "bad output line (%s): ", why);
    fwrite(line, 1, length, stderr);
    fputc('\n', stderr);
    abort();
}

// One tag line without its line feed.  The guard of the next run must
// take it for a tag line when it stands first in a tag file; besides, the
// file field is the file scanned, the name fits a token, a line number
// lies within the file, and a pattern closes exactly at the line's end.
static void checkTagLine(const char *line, size_t length, const char *file, long maxLine)
{
    // Written over and then cut to size, never truncated to nothing: the
    // file system flushes a file emptied by truncation when it is closed.
    if (pwrite(fdProbe, line, length, 0) != (ssize_t)length ||
        pwrite(fdProbe, "\n", 1, (off_t)length) != 1 ||
        ftruncate(fdProbe, (off_t)length + 1) != 0) {
        perror(probe);
        abort();
    }
    if (isSourceFile(probe))
        fail("the guard refuses it", line, length);

    // The guard has seen three fields apart by single tabs.
    const char *tab1 = (const char *)memchr(line, '\t', length);
    const char *rest = tab1 + 1;
    const char *tab2 = (const char *)memchr(rest, '\t', length - (size_t)(rest - line));
    size_t fileLength = strlen(file);
    if ((size_t)(tab2 - rest) != fileLength || memcmp(rest, file, fileLength) != 0)
        fail("file field", line, length);
    const char *colon = (const char *)memchr(line, ':', (size_t)(tab1 - line));
    const char *name = colon != NULL ? colon + 1 : line;
    if (tab1 - name > TAG_NAME_MAX)
        fail("name length", line, length);

    const char *locator = tab2 + 1;
    size_t locatorLength = length - (size_t)(locator - line);
    if (locator[0] >= '0' && locator[0] <= '9') {
        long number = 0;
        for (size_t i = 0; i < locatorLength; i++) {
            if (locator[i] < '0' || locator[i] > '9')
                fail("line number", line, length);
            number = number * 10 + (locator[i] - '0');
            if (number > maxLine)
                fail("line number beyond the file", line, length);
        }
        if (number < 1 || locator[0] == '0')
            fail("line number", line, length);
        return;
    }
    char delim = locator[0];
    if (locatorLength < 3 || locator[1] != '^')
        fail("pattern start", line, length);
    // The body may hold the delimiter only escaped, and the closing one
    // must not be escaped itself.
    size_t i = 2;
    for (; i < locatorLength; i++) {
        if (locator[i] == '\\') {
            i++;
            continue;
        }
        if (locator[i] == delim)
            break;
    }
    if (i != locatorLength - 1)
        fail("pattern closes early or stays open", line, length);
}

static void checkOutput(const char *file, long maxLine)
{
    fflush(out);
    long size = ftell(out);
    if (size <= 0)
        return;
    char *text = (char *)malloc((size_t)size);
    if (text == NULL)
        abort();
    if (pread(fileno(out), text, (size_t)size, 0) != size)
        abort();
    if (text[size - 1] != '\n')
        fail("no final line feed", text, (size_t)size);
    if (memchr(text, '\0', (size_t)size) != NULL)
        fail("NUL", text, (size_t)size);
    long lines = 0;
    for (const char *p = text, *end = text + size; p < end;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        size_t length = (size_t)(nl - p);
        if (Option.xref) {
            if (length > 1022)
                fail("cross-reference line too long", p, length);
        } else {
            checkTagLine(p, length, file, maxLine);
        }
        lines++;
        p = nl + 1;
    }
    if (lines != TagFile.numTags)
        fail("line count differs from numTags", text, (size_t)size);
    free(text);
}

static void runMode(const char *file, long maxLine)
{
    rewind(out);
    if (ftruncate(fileno(out), 0) != 0)
        abort();
    TagFile.name = "tags";
    TagFile.fd = fileno(out);
    TagFile.numTags = 0;
    startTagOutput();
    createTagsForFile(file);
    drainTags();
    checkOutput(file, maxLine);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every kind of line end counts a line for the reader; a pattern can
    // point one past the last.
    long maxLine = 1;
    for (size_t i = 0; i < size; i++)
        if (data[i] == '\n' || data[i] == '\r' || data[i] == '\v' || data[i] == '\f')
            maxLine++;
    if (needsPad(data, size))
        maxLine++;
    setSource(fdC, data, size);
    setSource(fdH, data, size);

    Option = DefaultOption;
    Option.include.prototypes = 1;
    Option.include.prefix = 1;
    Option.locate = LOCATE_PATTERNS;
    Option.backward = size & 1;
    runMode(sourceC, maxLine);

    Option = DefaultOption;
    Option.include.prototypes = 1;
    Option.locate = LOCATE_LINE_NUMBERS;
    runMode(sourceH, maxLine);

    Option = DefaultOption;
    Option.include.prototypes = 1;
    Option.xref = 1;
    runMode(sourceC, maxLine);
    return 0;
}
