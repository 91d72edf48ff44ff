// fuzz/fuzz_scan.cpp: libFuzzer target.  The first bytes of an input pick
// the options of a run, as a user would give them on the command line, and
// they go through the option parser; the rest is a source file that the
// analysis tags as a worker does (the rescan in retry mode included).
// Besides the sanitizers, every line written is checked for what a tag
// file must hold: the tag file guard accepts it as a first line; names are
// identifiers, operator names or qualified names; line numbers lie within
// the file and on a line that holds the name; a pattern matches, as the
// editor reads it, a line that holds the name; an extended line has a kind
// letter, the line it locates and well-formed fields; a cross-reference
// line has its fields.  Some inputs are cut into a few files instead, for
// the program's own runs: the parallel run over them must write the bytes
// of one file's scan after another, and the sorted run the set of their
// lines, its names in byte order.  Others run --refs on names taken from
// the source: every line must name a place within the file that holds
// one of those names as an identifier (the text's splices joined), come
// in the order of the places, have one of the roles, and show the text of
// its line; the parallel run must write the bytes of one file after
// another, a run without --locals the lines of one with it but its
// locals, and one with -X the other way round the same lines but for the
// scopes of their functions; each tag that a tag run writes for a name
// asked for must stand on a line of a def or decl.
//
// A failure prints "rivor_fuzz finding: MODE: WHAT" and aborts; the
// campaign (fuzz/campaign) tells findings apart by WHAT.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "input/input.h"
#include "names/names.h"
#include "options/options.h"
#include "output/output.h"
#include "parse/parse.h"
#include "run/run.h"
#include "sort/sort.h"
#include "tagfile/tagfile.h"

// Option is constant-initialised, so this copy holds the defaults.
static const OptionInfo DefaultOption = Option;

enum { MAX_FILES = 5, MAX_WORKERS = 4, MODE_BYTES = 4 };

// One source file of a run, with its lines as the reader numbers them (a
// line feed, a CR LF pair or a lone CR ends a line).
struct Source {
    char name[64];
    int fd;
    const uint8_t *data;
    size_t size;
    std::vector<uint8_t> bytes;       // data as the file holds it
    std::vector<size_t> readerLines;  // start offset of each line, first line 1 at [0]
    std::string spliced;              // the text without backslash-newline pairs
    std::vector<size_t> splicedAt;    // offset in spliced of each byte of data
};

static Source Sources[MAX_FILES];
static char probe[64];  // one output line at a time, for the guard
static int fdProbe = -1;
static FILE *out;
static RunInfo Run;  // the run each input makes, its tag output on out
static std::string modeName;

// A failure of the target itself, not of the run it checks; the fork mode
// of the campaign shows the lines of a failed job that hold "ERROR:".
[[noreturn]] static void harnessFailed(const char *what)
{
    fprintf(stderr, "ERROR: rivor_fuzz harness: %s: %s\n", what, strerror(errno));
    abort();
}

static int makeFile(char *name, const char *suffix)
{
    const char *dir = getenv("TMPDIR");
    snprintf(name, 64, "%s/rivor-fuzz-XXXXXX%s", dir != NULL && *dir ? dir : "/tmp", suffix);
    int fd = mkstemps(name, (int)strlen(suffix));
    if (fd < 0)
        harnessFailed(name);
    return fd;
}

static void removeFiles(void)
{
    for (Source &s : Sources)
        unlink(s.name);
    unlink(probe);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The files alternate between a source and a header name, so that a
    // run over several has both.
    for (int i = 0; i < MAX_FILES; i++)
        Sources[i].fd = makeFile(Sources[i].name, i % 2 == 0 ? ".c" : ".h");
    fdProbe = makeFile(probe, "");
    atexit(removeFiles);
    out = tmpfile();
    if (out == NULL)
        harnessFailed("tmpfile");
    return 0;
}

// With RIVOR_FUZZ_ONLY set to one WHAT, every other finding ends the run
// quietly, so that reducing an input keeps the finding it started from.
[[noreturn]] static void fail(const char *why, const char *text, size_t length)
{
    const char *only = getenv("RIVOR_FUZZ_ONLY");
    if (only != NULL && strcmp(only, why) != 0)
        _exit(0);
    fprintf(stderr, "rivor_fuzz finding: %s: %s\n", modeName.c_str(), why);
    // The fork mode keeps only the lines with "ERROR:": this one shows the
    // start of what failed, its control bytes escaped.
    fprintf(stderr, "ERROR: rivor_fuzz finding: %s: %s: ", modeName.c_str(), why);
    for (size_t i = 0; i < length && i < 300; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c >= 0x7f || c == '\\')
            fprintf(stderr, "\\x%02x", c);
        else
            fputc(c, stderr);
    }
    fputc('\n', stderr);
    fprintf(stderr, "in: ");
    fwrite(text, 1, length, stderr);
    fputc('\n', stderr);
    abort();
}

static int isLineEnd(int c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A backslash before a line end joins the two lines into one for the
// analysis, as the reader reads them: a name may be spread over both.
// *at receives the index in *joined of each byte of data (of a splice's,
// the byte after it), and at [size] the length of *joined.
static void splice(const uint8_t *data, size_t size, std::string *joined,
                   std::vector<size_t> *at)
{
    joined->clear();
    at->assign(size + 1, 0);
    for (size_t i = 0; i < size; i++) {
        (*at)[i] = joined->size();
        if (data[i] == '\\' && i + 1 < size && isLineEnd(data[i + 1])) {
            size_t end = i + 2;
            if (data[i + 1] == '\r' && end < size && data[end] == '\n')
                end++;
            for (size_t j = i + 1; j < end; j++)
                (*at)[j] = joined->size();
            i = end - 1;
            continue;
        }
        joined->push_back((char)data[i]);
    }
    (*at)[size] = joined->size();
}

static void setSource(Source *s, const uint8_t *data, size_t size)
{
    // A NUL in the first BINARY_PROBE bytes makes a binary file, which a
    // run skips: such a NUL becomes a blank, so that the input still
    // reaches the analysis (a NUL past them reaches it as it is).
    s->bytes.assign(data, data + size);
    for (size_t i = 0; i < size && i < BINARY_PROBE; i++)
        if (s->bytes[i] == '\0')
            s->bytes[i] = ' ';
    data = s->bytes.data();
    if (pwrite(s->fd, data, size, 0) != (ssize_t)size || ftruncate(s->fd, (off_t)size) != 0)
        harnessFailed(s->name);
    s->data = data;
    s->size = size;
    s->readerLines.clear();
    if (size > 0)
        s->readerLines.push_back(0);
    for (size_t i = 0; i < size; i++)
        if (data[i] == '\n' && i + 1 < size)
            s->readerLines.push_back(i + 1);
    splice(data, size, &s->spliced, &s->splicedAt);
}

static int isWordStartChar(int c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static int isWordCharacter(int c)
{
    return isWordStartChar(c) || (c >= '0' && c <= '9');
}

static int isIdentifier(const std::string &s)
{
    if (s.empty() || !isWordStartChar((unsigned char)s[0]))
        return 0;
    for (char c : s)
        if (!isWordCharacter((unsigned char)c))
            return 0;
    return 1;
}

static int isOperatorName(const std::string &s)
{
    if (s.compare(0, 8, "operator") != 0 || s.size() == 8)
        return 0;
    for (size_t i = 8; i < s.size(); i++)
        if (s[i] == '\0' || strchr("+-*/%^&|~!=<>,[]()", s[i]) == NULL)
            return 0;
    return 1;
}

// The part of a name that must stand in the source where the tag points:
// the name itself, or the word "operator" of an operator's name, and of a
// qualified name its last part.  Empty when the name is malformed.
static std::string nameKey(const std::string &name)
{
    // An operator named by words ("operator bool", "A::operator new[]",
    // "operator std::string"), after identifiers as its qualifiers.
    for (size_t at = 0;;) {
        if (name.compare(at, 9, "operator ") == 0 && name.size() > at + 9 && name[at + 9] != ' ') {
            for (size_t i = at + 9; i < name.size(); i++)
                if (!isWordCharacter((unsigned char)name[i]) && strchr(" :*&<>,[]", name[i]) == NULL)
                    return "";
            return "operator";
        }
        size_t next = name.find("::", at);
        if (next == std::string::npos || !isIdentifier(name.substr(at, next - at)))
            break;
        at = next + 2;
    }
    std::string last = name;
    size_t colons = name.rfind("::");
    if (colons != std::string::npos) {
        // Every part before the last is an identifier.
        size_t start = 0;
        for (;;) {
            size_t next = name.find("::", start);
            if (next == std::string::npos)
                break;
            if (!isIdentifier(name.substr(start, next - start)))
                return "";
            start = next + 2;
        }
        last = name.substr(colons + 2);
    }
    if (isIdentifier(last))
        return last;
    if (isOperatorName(last))
        return "operator";
    // A destructor: its class's name stands after the '~'.
    if (last.size() > 1 && last[0] == '~' && isIdentifier(last.substr(1)))
        return last.substr(1);
    return "";
}

// The line of the analysis around the byte at offset, with the lines it
// continues and its continuations joined, up to the line feeds that end
// the editor's lines.
static int lineHolds(const Source *s, size_t offset, const std::string &key)
{
    if (offset > s->size)
        return 0;
    size_t at = s->splicedAt[offset];
    const std::string &t = s->spliced;
    size_t begin = at, end = at;
    while (begin > 0 && t[begin - 1] != '\n')
        begin--;
    while (end < t.size() && t[end] != '\n')
        end++;
    return t.substr(begin, end - begin).find(key) != std::string::npos;
}

static long parseNumber(const char *p, size_t n, const char *line, size_t length)
{
    if (n == 0 || p[0] == '0')
        fail("line number", line, length);
    long number = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9' || number > 100000000)
            fail("line number", line, length);
        number = number * 10 + (p[i] - '0');
    }
    return number;
}

static void checkLineNumber(const Source *s, long number, const std::string &key,
                            const char *line, size_t length)
{
    if (number < 1 || (size_t)number > s->readerLines.size())
        fail("line number beyond the file", line, length);
    if (!lineHolds(s, s->readerLines[(size_t)number - 1], key))
        fail("the numbered line does not hold the name", line, length);
}

// Does the line at start match the pattern body with its tail?  Lines are
// the editor's, ended by line feeds only: a lone CR is a character of its
// line.  "$" ends the line (a CR before the line feed, or at the end of the
// file, is the line end's own, as the editor reads a file with CR LF
// ends); "\>" ends a word; no tail matches any line that starts with the
// body.
static int patternMatches(const Source *s, size_t start, const std::string &body,
                          const std::string &tail)
{
    size_t end = start;
    while (end < s->size && s->data[end] != '\n')
        end++;
    size_t length = end - start;
    const char *text = (const char *)s->data + start;
    if (body.size() > length || memcmp(text, body.data(), body.size()) != 0)
        return 0;
    if (tail == "$")
        return body.size() == length || (body.size() + 1 == length && text[length - 1] == '\r');
    if (tail == "\\>") {
        if (body.empty() || !isWordCharacter((unsigned char)body.back()))
            return 0;
        return body.size() == length || !isWordCharacter((unsigned char)text[body.size()]);
    }
    return 1;
}

// The pattern at locator, of at most n bytes: its length through the
// closing delimiter; *number receives the line it finds (as the reader
// counts lines) that holds the name.
static size_t checkPattern(const Source *s, const char *locator, size_t n, const std::string &key,
                           long *number, const char *line, size_t length)
{
    char delim = locator[0];
    if (n < 3 || locator[1] != '^' || (delim != '/' && delim != '?'))
        fail("pattern start", line, length);
    if (delim != (Option.backward ? '?' : '/'))
        fail("pattern delimiter", line, length);
    // The body may hold the delimiter only escaped, and the closing one
    // must not be escaped itself.  Just before it an unescaped '$' or
    // "\>" is the tail.
    std::string body, tail;
    size_t i = 2;
    for (;; i++) {
        if (i >= n)
            fail("pattern stays open", line, length);
        char c = locator[i];
        if (c == delim)
            break;
        if (c == '\\') {
            if (i + 1 >= n)
                fail("pattern stays open", line, length);
            char next = locator[i + 1];
            if (next == '>' && i + 2 < n && locator[i + 2] == delim) {
                tail = "\\>";
                i += 2;
                break;
            }
            if (next != '\\' && next != delim && next != '$')
                fail("stray backslash in a pattern", line, length);
            body.push_back(next);
            i++;
            continue;
        }
        if (c == '$' && i + 1 < n && locator[i + 1] == delim) {
            tail = "$";
            i++;
            break;
        }
        body.push_back(c);
    }
    // The editor goes to the first line that matches: it must hold the
    // name.  With -N the user asked for patterns, where an earlier line
    // that starts alike may come first; one that matches must hold it.
    int matched = 0;
    for (size_t k = 0; k < s->readerLines.size(); k++) {
        size_t start = s->readerLines[k];
        if (patternMatches(s, start, body, tail)) {
            matched = 1;
            if (lineHolds(s, start, key)) {
                *number = (long)k + 1;
                return i + 1;
            }
            if (Option.locate != LOCATE_PATTERNS)
                fail("the pattern finds a line without the name", line, length);
        }
    }
    fail(matched ? "no line that the pattern matches holds the name" : "the pattern matches no line",
         line, length);
}

// Does the pattern match the given line?  For the line of an extended
// line's "line:" field, which with -N need not be the first match.
static int patternMatchesLine(const Source *s, const char *locator, long number)
{
    // Parsed again without the checks, which have passed.
    char delim = locator[0];
    std::string body, tail;
    for (size_t i = 2;; i++) {
        char c = locator[i];
        if (c == delim)
            break;
        if (c == '\\' && locator[i + 1] == '>' && locator[i + 2] == delim) {
            tail = "\\>";
            break;
        }
        if (c == '\\') {
            body.push_back(locator[++i]);
            continue;
        }
        if (c == '$' && locator[i + 1] == delim) {
            tail = "$";
            break;
        }
        body.push_back(c);
    }
    return number >= 1 && (size_t)number <= s->readerLines.size() &&
           patternMatches(s, s->readerLines[(size_t)number - 1], body, tail);
}

static int isQualifiedName(const std::string &v)
{
    size_t start = 0;
    for (;;) {
        size_t next = v.find("::", start);
        if (!isIdentifier(v.substr(start, next == std::string::npos ? next : next - start)))
            return 0;
        if (next == std::string::npos)
            return 1;
        start = next + 2;
    }
}

// A field value of an extended line: no byte that would end the field or
// the line, and a backslash only in the escapes \\ \t \r \n.
static int isEscapedValue(const std::string &v)
{
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == '\r' || v[i] == '\n' || v[i] == '\t')
            return 0;
        if (v[i] == '\\') {
            if (i + 1 >= v.size() || strchr("\\trn", v[i + 1]) == NULL || v[i + 1] == '\0')
                return 0;
            i++;
        }
    }
    return 1;
}

// The fields of an extended line after the address: ";\"", the kind,
// "line:N" and the optional fields in their order.
static void checkExtendedFields(const std::string &fields, long located, const Source *s,
                                const char *locator, const char *line, size_t length)
{
    if (fields.compare(0, 3, ";\"\t") != 0)
        fail("extended line without its fields", line, length);
    std::vector<std::string> f;
    for (size_t p = 3;;) {
        size_t tab = fields.find('\t', p);
        f.push_back(fields.substr(p, tab == std::string::npos ? tab : tab - p));
        if (tab == std::string::npos)
            break;
        p = tab + 1;
    }
    if (f.size() < 2 || f[0].size() != 1 || strchr("defpvtsucgmn", f[0][0]) == NULL ||
        f[0][0] == '\0')
        fail("kind letter", line, length);
    if (f[1].compare(0, 5, "line:") != 0)
        fail("line field", line, length);
    long number = parseNumber(f[1].data() + 5, f[1].size() - 5, line, length);
    if (number != located) {
        // A pattern may find an earlier line of the same text that holds
        // no tag (only the lines of tags are compared): the tag's own line
        // need only be one that it matches.
        int isPattern = locator[0] == '/' || locator[0] == '?';
        if (!(isPattern && patternMatchesLine(s, locator, number)))
            fail("line field differs from the located line", line, length);
    }
    static const char *const Order[] = { "class:", "struct:", "union:", "enum:", "namespace:",
                                         "access:", "file:", "signature:" };
    int last = -1;  // a scope, access, file, signature: each once, in this order
    for (size_t i = 2; i < f.size(); i++) {
        const std::string &v = f[i];
        int which = -1;
        for (int k = 0; k < 8 && which < 0; k++)
            if (v.compare(0, strlen(Order[k]), Order[k]) == 0)
                which = k;
        if (which < 0)
            fail("unknown extended field", line, length);
        int rank = which < 5 ? 0 : which - 4;
        if (rank <= last)
            fail("extended fields out of order or twice", line, length);
        last = rank;
        std::string value = v.substr(strlen(Order[which]));
        if (which < 5 && !isQualifiedName(value))
            fail("scope field", line, length);
        if (which == 5 && value != "public" && value != "protected" && value != "private")
            fail("access field", line, length);
        if (which == 6 && !value.empty())
            fail("file field of an extended line", line, length);
        if (which == 7 && (value.empty() || value[0] != '(' || !isEscapedValue(value)))
            fail("signature field", line, length);
    }
}

static const Source *sourceNamed(const char *name, size_t n)
{
    for (int i = 0; i < MAX_FILES; i++)
        if (strlen(Sources[i].name) == n && memcmp(Sources[i].name, name, n) == 0)
            return &Sources[i];
    return NULL;
}

// Would the guard of the next run refuse a tag file that starts with this
// line?
static int guardRefuses(const char *line, size_t length)
{
    // Written over and then cut to size, never truncated to nothing: the
    // file system flushes a file emptied by truncation when it is closed.
    if (pwrite(fdProbe, line, length, 0) != (ssize_t)length ||
        pwrite(fdProbe, "\n", 1, (off_t)length) != 1 ||
        ftruncate(fdProbe, (off_t)length + 1) != 0)
        harnessFailed(probe);
    return isSourceFile(probe);
}

// The guard costs a file's opening and reading: it sees the first line of
// each output, and every line with something unusual in it (a byte that
// is no printable ASCII, a name that is no plain word, a long line).
static int wantsGuard(const char *line, size_t length, int first)
{
    if (first || length > 512)
        return 1;
    const char *tab = (const char *)memchr(line, '\t', length);
    if (tab == NULL)
        return 1;
    for (const char *p = line; p < tab; p++)
        if (!isWordCharacter((unsigned char)*p))
            return 1;
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)line[i] < 0x20 ? line[i] != '\t' : (unsigned char)line[i] >= 0x7f)
            return 1;
    return 0;
}

// One tag line without its line feed.
static void checkTagLine(const char *line, size_t length, int first)
{
    if (wantsGuard(line, length, first) && guardRefuses(line, length))
        fail("the guard refuses it", line, length);

    // The guard has seen three fields apart by single tabs.
    const char *tab1 = (const char *)memchr(line, '\t', length);
    const char *rest = tab1 + 1;
    const char *tab2 = (const char *)memchr(rest, '\t', length - (size_t)(rest - line));
    const Source *s = sourceNamed(rest, (size_t)(tab2 - rest));
    if (s == NULL)
        fail("file field", line, length);
    std::string name(line, (size_t)(tab1 - line));
    std::string prefix = std::string(s->name) + ":";
    if (Option.include.prefix && name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    std::string key = nameKey(name);
    if (key.empty())
        fail("malformed name", line, length);
    if (key.size() > TAG_NAME_MAX)
        fail("name length", line, length);

    const char *locator = tab2 + 1;
    size_t n = length - (size_t)(locator - line);
    size_t used;
    long located;
    if (n > 0 && locator[0] >= '0' && locator[0] <= '9') {
        // Even with -N a tag may carry a line number, where no pattern
        // finds its line.
        used = 0;
        while (used < n && locator[used] >= '0' && locator[used] <= '9')
            used++;
        located = parseNumber(locator, used, line, length);
        checkLineNumber(s, located, key, line, length);
    } else {
        if (Option.locate == LOCATE_LINE_NUMBERS)
            fail("a pattern with -n", line, length);
        used = checkPattern(s, locator, n, key, &located, line, length);
    }
    if (Option.extended)
        checkExtendedFields(std::string(locator + used, n - used), located, s, locator, line,
                            length);
    else if (used != n)
        fail("the line goes on after its address", line, length);
}

// "%-20s %-6s %4ld  %-14s " and the line's text.  No type or file name
// holds a blank; a name may ("operator bool"): it ends at the first blank
// after which the other fields follow.
static int parseXrefLine(const std::string &text, std::string *name, long *number,
                         const Source **s, size_t nameEnd)
{
    size_t length = text.size();
    *name = text.substr(0, nameEnd);
    size_t p = nameEnd;
    while (p < length && text[p] == ' ')
        p++;
    size_t q = text.find(' ', p);
    if (q == std::string::npos)
        return 0;
    std::string type = text.substr(p, q - p);
    int known = 0;
    for (const char *t : TagTypeNames)
        known |= type == t;
    if (!known)
        return 0;
    p = q;
    while (p < length && text[p] == ' ')
        p++;
    q = text.find(' ', p);
    if (q == std::string::npos || q == p || text[p] == '0')
        return 0;
    *number = 0;
    for (size_t i = p; i < q; i++) {
        if (text[i] < '0' || text[i] > '9' || *number > 100000000)
            return 0;
        *number = *number * 10 + (text[i] - '0');
    }
    p = q;
    while (p < length && text[p] == ' ')
        p++;
    q = text.find(' ', p);
    if (q == std::string::npos)
        return 0;
    *s = sourceNamed(text.data() + p, q - p);
    return *s != NULL;
}

// The fields of a cross-reference line, its name ended by the first blank
// after which the others follow: 0 when it has none.
static int splitXrefLine(const std::string &text, std::string *name, long *number,
                         const Source **s)
{
    for (size_t blank = 0; (blank = text.find(' ', blank + 1)) != std::string::npos;)
        if (parseXrefLine(text, name, number, s, blank))
            return 1;
    return 0;
}

static void checkXrefLine(const char *line, size_t length)
{
    if (length > OUTPUT_LINE_MAX - 1)
        fail("cross-reference line too long", line, length);
    std::string name;
    long number = 0;
    const Source *s = NULL;
    if (!splitXrefLine(std::string(line, length), &name, &number, &s))
        fail("cross-reference fields", line, length);
    std::string key = nameKey(name);
    if (key.empty())
        fail("malformed name", line, length);
    checkLineNumber(s, number, key, line, length);
}

// What a --refs run asks for and what its lines have shown so far.
struct RefsRun {
    std::vector<std::string> given;    // the names as Option.refs holds them
    std::vector<std::string> needles;  // what stands in the text where each does
    int distinct;                      // names that differ
    int lastFile;                      // the place of the last line
    long lastLine, lastColumn;
    std::vector<std::string> roles;    // of each line, in order
    std::vector<long> lines;           // the line number of each line
    std::vector<std::string> functions;  // the grep form: the function of each line
    std::vector<std::string> unnamed;    // and the line without it
};
static RefsRun Refs;

static void startRefs(void)
{
    Refs.given.clear();
    Refs.needles.clear();
    for (unsigned i = 0; i < Option.refs.count; i++) {
        Refs.given.push_back(Option.refs.list[i]);
        Refs.needles.push_back(nameKey(Option.refs.list[i]));
    }
    std::vector<std::string> names = Refs.given;
    std::sort(names.begin(), names.end());
    Refs.distinct = (int)(std::unique(names.begin(), names.end()) - names.begin());
}

static void startRefsOutput(void)
{
    Refs.lastFile = -1;
    Refs.lastLine = 0;
    Refs.lastColumn = 0;
    Refs.roles.clear();
    Refs.lines.clear();
    Refs.functions.clear();
    Refs.unnamed.clear();
}

static int isNameByte(int c)
{
    return isWordCharacter(c) || c >= 0x80 || c == '$';
}

// Does a name stand at the byte at offset, as an identifier of the text
// with its splices joined?  Its first byte stands there itself.
static int nameAt(const Source *s, size_t offset, const std::string &needle)
{
    if (offset >= s->size || needle.empty() || s->data[offset] != (uint8_t)needle[0])
        return 0;
    const std::string &t = s->spliced;
    size_t at = s->splicedAt[offset];
    return t.compare(at, needle.size(), needle) == 0 &&
           (at == 0 || !isNameByte((unsigned char)t[at - 1])) &&
           (at + needle.size() == t.size() || !isNameByte((unsigned char)t[at + needle.size()]));
}

// Does the name at at follow the '.' of a number ("8.cfal", "0x1.f")?
// The search reads it as a piece of that number, as a compiler does,
// where the scan takes it for a name.
static int afterNumbersDot(const std::string &t, size_t at)
{
    size_t q = at;
    if (q == 0 || t[q - 1] != '.')
        return 0;
    while (q > 0 && (isWordCharacter((unsigned char)t[q - 1]) || t[q - 1] == '.'))
        q--;
    while (q < at && t[q] == '.')
        q++;
    return q < at && t[q] >= '0' && t[q] <= '9';
}

// Does the line at offset, with the lines its splices join, hold the name
// as an identifier of the scan, and everywhere it does as one of the
// search?  Where the name is glued to a '$' or a byte from 0x80 on (in a
// comment, maybe), or stands in a number, the scan's name is no name of
// the search.
static int lineHoldsName(const Source *s, size_t offset, const std::string &name)
{
    const std::string &t = s->spliced;
    size_t begin = s->splicedAt[offset], end = begin;
    while (begin > 0 && t[begin - 1] != '\n')
        begin--;
    while (end < t.size() && t[end] != '\n')
        end++;
    int holds = 0;
    for (size_t at = begin; (at = t.find(name, at)) != std::string::npos && at < end; at++) {
        int before = at == 0 ? 0 : (unsigned char)t[at - 1];
        int after = at + name.size() == t.size() ? 0 : (unsigned char)t[at + name.size()];
        if (isWordCharacter(before) || isWordCharacter(after))
            continue;
        if (isNameByte(before) || isNameByte(after) || afterNumbersDot(t, at))
            return 0;
        holds = 1;
    }
    return holds;
}

// The digits at *p, then the byte end: the number, or -1.
static long numberAt(const std::string &text, size_t *p, char end)
{
    size_t q = *p;
    long number = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9' && number < 100000000)
        number = number * 10 + (text[q++] - '0');
    if (q == *p || text[*p] == '0' || q >= text.size() || text[q] != end)
        return -1;
    *p = q + 1;
    return number;
}

// The role at p, its name, ended by one of the bytes in ends.
static std::string roleAt(const std::string &text, size_t p, const char *ends)
{
    for (const char *role : RefRoleNames) {
        size_t n = strlen(role);
        if (text.compare(p, n, role) == 0 && p + n < text.size() && strchr(ends, text[p + n]))
            return role;
    }
    return "";
}

// The lines come in the order of the files and, in a file, of their places;
// a place twice only for two names asked for.
static void checkRefOrder(int file, long line, long column, const char *text, size_t length)
{
    if (file < Refs.lastFile ||
        (file == Refs.lastFile &&
         (line < Refs.lastLine || (line == Refs.lastLine && column < Refs.lastColumn))))
        fail("refs: lines out of order", text, length);
    if (file == Refs.lastFile && line == Refs.lastLine && column == Refs.lastColumn &&
        column > 0 && Refs.distinct < 2)
        fail("refs: a place twice", text, length);
    Refs.lastFile = file;
    Refs.lastLine = line;
    Refs.lastColumn = column;
}

static const Source *sourceAt(const std::string &text, size_t *p, char end, int *index)
{
    for (int i = 0; i < MAX_FILES; i++) {
        size_t n = strlen(Sources[i].name);
        if (text.compare(*p, n, Sources[i].name) == 0 && *p + n < text.size() &&
            text[*p + n] == end) {
            *p += n + 1;
            *index = i;
            return &Sources[i];
        }
    }
    return NULL;
}

// "FILE:LINE:COLUMN: ROLE: TEXT" or "FILE:LINE:COLUMN: ROLE in FUNCTION:
// TEXT": the line within the file, the column within the line, one of the
// names asked for standing there, and the text that of the line, without
// its indentation and its line end.
static void checkRefLine(const char *line, size_t length)
{
    std::string text(line, length);
    size_t p = 0;
    int index = 0;
    const Source *s = sourceAt(text, &p, ':', &index);
    if (s == NULL)
        fail("refs: file name", line, length);
    long number = numberAt(text, &p, ':');
    long column = numberAt(text, &p, ':');
    if (number < 0 || column < 0 || p >= text.size() || text[p] != ' ')
        fail("refs: line and column", line, length);
    p++;
    if (number > (long)s->readerLines.size())
        fail("refs: line number beyond the file", line, length);
    size_t start = s->readerLines[(size_t)number - 1], end = start;
    while (end < s->size && s->data[end] != '\n')
        end++;
    if ((size_t)column > end - start)
        fail("refs: column beyond the line", line, length);
    int named = 0;
    for (const std::string &needle : Refs.needles)
        named |= nameAt(s, start + (size_t)column - 1, needle);
    if (!named)
        fail("refs: no name asked for at the place", line, length);
    checkRefOrder(index, number, column, line, length);

    std::string role = roleAt(text, p, ": ");
    if (role.empty())
        fail("refs: role", line, length);
    if (role == "local" && !Option.locals)
        fail("refs: a local without --locals", line, length);
    Refs.roles.push_back(role);
    Refs.lines.push_back(number);
    p += role.size();
    std::string function;
    if (text.compare(p, 4, " in ") == 0) {
        size_t colon = text.find(": ", p + 4);
        if (colon == std::string::npos || nameKey(text.substr(p + 4, colon - p - 4)).empty())
            fail("refs: function name", line, length);
        function = text.substr(p + 4, colon - p - 4);
        Refs.unnamed.push_back(text.substr(0, p) + text.substr(colon));
        p = colon;
    } else {
        Refs.unnamed.push_back(text);
    }
    Refs.functions.push_back(function);
    if (text.compare(p, 2, ": ") != 0)
        fail("refs: no text after the role", line, length);
    p += 2;

    // The text is that of the line, or its start where the line is longer
    // than a reread holds or has a NUL.
    size_t from = start;
    while (from < end && strchr(" \t\v\f", s->data[from]) != NULL && s->data[from] != '\0')
        from++;
    std::string want((const char *)s->data + from, end - from);
    if (!want.empty() && want.back() == '\r')
        want.pop_back();
    std::string got = text.substr(p);
    int cut = end - start >= LINE_SIZE - 1 || memchr(s->data + start, '\0', end - start) != NULL;
    if (got != want && !(cut && want.compare(0, got.size(), got) == 0))
        fail("refs: the text is not the line's", line, length);
}

// "NAME ROLE LINE FILE FUNCTION TEXT" in the columns of -x: the name one
// asked for, the line within the file, holding it.
static void checkRefXrefLine(const char *line, size_t length)
{
    std::string text(line, length);
    int which = -1;
    for (size_t i = 0; i < Refs.given.size(); i++) {
        const std::string &g = Refs.given[i];
        if (text.compare(0, g.size(), g) == 0 && text.size() > g.size() && text[g.size()] == ' ' &&
            (which < 0 || g.size() > Refs.given[(size_t)which].size()))
            which = (int)i;
    }
    if (which < 0)
        fail("refs: the name is none asked for", line, length);
    size_t p = Refs.given[(size_t)which].size();
    while (p < text.size() && text[p] == ' ')
        p++;
    std::string role = roleAt(text, p, " ");
    if (role.empty())
        fail("refs: role", line, length);
    if (role == "local" && !Option.locals)
        fail("refs: a local without --locals", line, length);
    Refs.roles.push_back(role);
    p += role.size();
    while (p < text.size() && text[p] == ' ')
        p++;
    long number = numberAt(text, &p, ' ');
    while (p < text.size() && text[p] == ' ')
        p++;
    int index = 0;
    const Source *s = sourceAt(text, &p, ' ', &index);
    if (number < 0 || s == NULL)
        fail("refs: cross-reference fields", line, length);
    Refs.lines.push_back(number);
    if (number > (long)s->readerLines.size())
        fail("refs: line number beyond the file", line, length);
    if (!lineHolds(s, s->readerLines[(size_t)number - 1], Refs.needles[(size_t)which]))
        fail("refs: the numbered line does not hold the name", line, length);
    checkRefOrder(index, number, 0, line, length);
}

// The output as text, checked line by line.
static std::string checkOutput(int countsTags)
{
    struct stat st;
    if (fstat(fileno(out), &st) != 0)
        harnessFailed("output");
    long size = (long)st.st_size;
    std::string text;
    if (size > 0) {
        text.resize((size_t)size);
        if (pread(fileno(out), &text[0], (size_t)size, 0) != size)
            harnessFailed("output");
    }
    if (size > 0 && text.back() != '\n')
        fail("no final line feed", text.data(), text.size());
    if (text.find('\0') != std::string::npos)
        fail("NUL", text.data(), text.size());
    long lines = 0;
    const int refs = Option.refs.count > 0;
    if (refs)
        startRefsOutput();
    for (size_t p = 0; p < text.size();) {
        size_t nl = text.find('\n', p);
        if (refs && Option.xref)
            checkRefXrefLine(text.data() + p, nl - p);
        else if (refs)
            checkRefLine(text.data() + p, nl - p);
        else if (Option.xref)
            checkXrefLine(text.data() + p, nl - p);
        else
            checkTagLine(text.data() + p, nl - p, p == 0);
        lines++;
        p = nl + 1;
    }
    if (countsTags && lines != Run.tagFile.numTags)
        fail("line count differs from numTags", text.data(), text.size());
    return text;
}

static void startOutput(void)
{
    if (ftruncate(fileno(out), 0) != 0 || lseek(fileno(out), 0, SEEK_SET) != 0)
        harnessFailed("output");
    runInit(&Run);
    Run.tagFile.name = "tags";
    Run.tagFile.fd = fileno(out);
    Run.tagFile.mode = OUTPUT_IN_PLACE;
    startTagOutput(&Run.tagFile);
}

// One file as the analysis tags it for a worker, appended to sink: a
// failed first scan is dropped for the one in retry mode, and nothing of
// a file that cannot be read stays.
static ScanInfo *scanRecord(void)
{
    static ScanInfo *scan = NULL;
    if (scan == NULL && (scan = scanCreate()) == NULL)
        harnessFailed("scan record");
    return scan;
}

static void scanInto(int file, TagSink *sink)
{
    ScanInfo *scan = scanRecord();
    const size_t mark = sink->length;
    const int tagsMark = sink->numTags;
    if (Option.refs.count > 0) {
        // --refs: the file's occurrences, which does its own retry.
        refsSourceFile(scan, sink, Sources[file].name);
        if (scan->file.readError != 0) {
            sink->length = mark;
            sink->numTags = tagsMark;
        }
        return;
    }
    for (int retryMode = 0;; retryMode = 1) {
        sink->length = mark;
        sink->numTags = tagsMark;
        int ok = tagSourceFile(scan, sink, Sources[file].name, NULL, retryMode);
        if (scan->file.readError != 0) {
            sink->length = mark;
            sink->numTags = tagsMark;
        }
        if (ok || retryMode || scan->file.readError != 0)
            break;
    }
}

// The files one scan after another, without the threads of the run
// around them, which cost more than the scan of a small input.  The runs
// of the program itself come in the parallel and sorted modes, which
// must write these bytes.
static std::string runInOrder(int first, int numFiles)
{
    static TagSink sink;
    sink.length = 0;
    sink.numTags = 0;
    for (int i = first; i < first + numFiles; i++)
        scanInto(i, &sink);
    startOutput();
    if (sink.length > 0 &&
        pwrite(fileno(out), sink.data, sink.length, 0) != (ssize_t)sink.length)
        harnessFailed("output");
    Run.tagFile.numTags = sink.numTags;
    return checkOutput(1);
}

// The run of the program over the first numFiles sources, with `workers`
// threads: as it is unsorted, or sorted (repeated lines dropped, so that
// the lines no longer count the tags).
static std::string runInParallel(int numFiles, int workers, int sorted)
{
    startOutput();
    char *names[MAX_FILES + 1];
    for (int i = 0; i < numFiles; i++)
        names[i] = Sources[i].name;
    names[numFiles] = NULL;
    NameSource source;
    openNameSource(&source, NULL, names);
    RunSet runs[MAX_WORKERS];
    for (int i = 0; i < workers; i++)
        runSetInit(&runs[i]);
    if (tagInParallel(&Run, &source, workers, sorted ? runs : NULL) != 1)
        fail("the parallel run failed", "", 0);
    closeNameSource(&source);
    if (sorted && Run.tagFile.numTags > 0) {
        // The duplicate warnings of -W go to standard error: away with
        // them, the check that makes them is what is run.
        int saved = -1;
        if (Option.warnings) {
            saved = dup(2);
            int null = open("/dev/null", O_WRONLY);
            if (saved < 0 || null < 0 || dup2(null, 2) < 0)
                harnessFailed("/dev/null");
            close(null);
        }
        int ok = sortTagOutput(&Run.tagFile, runs, workers, 2);
        if (saved >= 0 && (dup2(saved, 2) < 0 || close(saved) != 0))
            harnessFailed("standard error");
        if (!ok)
            fail("the sort failed", "", 0);
    }
    for (int i = 0; i < workers; i++)
        runSetFree(&runs[i]);
    return checkOutput(!sorted);
}

static std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t p = 0; p < text.size();) {
        size_t nl = text.find('\n', p);
        lines.push_back(text.substr(p, nl - p));
        p = nl + 1;
    }
    return lines;
}

// The sorted run must hold the set of the unsorted lines, its names in byte
// order.
static void checkSorted(const std::string &unsorted, const std::string &sorted)
{
    std::vector<std::string> want = linesOf(unsorted);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    // The lines of one name are ordered by the types of their tags, which
    // the lines alone do not say: the lines as a set, and the names in
    // order, are what "sort -u" tells.
    std::vector<std::string> got = linesOf(sorted);
    std::vector<std::string> gotSorted = got;
    std::sort(gotSorted.begin(), gotSorted.end());
    if (gotSorted != want)
        fail("the sorted output holds other lines than the unsorted one", sorted.data(),
             sorted.size());
    for (size_t i = 0; i < got.size(); i++)
        if (got[i].substr(0, got[i].find('\t')) != want[i].substr(0, want[i].find('\t')))
            fail("the sorted output holds its names in another order than sort -u",
                 sorted.data(), sorted.size());
}

// The first identifiers of a text, up to 64, in the order they stand; with
// joined set, of the text with its line splices joined, as the analysis
// reads it.
static std::vector<std::string> wordsOf(const uint8_t *data, size_t size, int joined)
{
    std::string text((const char *)data, size);
    if (joined) {
        std::vector<size_t> at;
        splice(data, size, &text, &at);
    }
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size() && words.size() < 64;) {
        if (isWordStartChar((unsigned char)text[i]) &&
            (i == 0 || !isWordCharacter((unsigned char)text[i - 1]))) {
            size_t j = i;
            while (j < text.size() && isWordCharacter((unsigned char)text[j]))
                j++;
            words.push_back(text.substr(i, j - i));
            i = j;
        } else {
            i++;
        }
    }
    return words;
}

// The words of the source that an -I list names: two of its identifiers.
static std::string ignoreWords(const uint8_t *data, size_t size, unsigned pick)
{
    std::vector<std::string> words = wordsOf(data, size, 0);
    if (words.empty())
        return "";
    return words[0] + "," + words[pick % words.size()];
}

// The names of --refs from the source's identifiers, in the form `form`
// (bits 0-2 of m4), the picked one by pick: 0 the first, 1 the picked, 2
// both, 3 the one before it qualifying it ("a::b"), 4 a destructor's
// ("~b"), 5 an operator's, 6 the picked twice, 7 the first, the qualified
// and the operator's.  What is no name ("operator" alone) is left out;
// without any, "f".
static std::string refNames(const uint8_t *data, size_t size, unsigned form, unsigned pick)
{
    // Not ",": the comma parts the names of --refs.
    static const char *const Operators[] = { "+", "()", "[]", "=", "<<", "->", "==", "<=>",
                                             " new", " delete[]", " bool", "!" };
    std::vector<std::string> words = wordsOf(data, size, 1);
    if (words.empty())
        words.push_back("f");
    const std::string &first = words[0], &picked = words[pick % words.size()];
    const std::string &before = words[(pick + words.size() - 1) % words.size()];
    const std::string op =
        std::string("operator") + Operators[pick % (sizeof Operators / sizeof Operators[0])];
    std::vector<std::string> names;
    switch (form & 7) {
    case 0: names = { first }; break;
    case 1: names = { picked }; break;
    case 2: names = { first, picked }; break;
    case 3: names = { before + "::" + picked }; break;
    case 4: names = { "~" + picked }; break;
    case 5: names = { op }; break;
    case 6: names = { picked, picked }; break;
    default: names = { first, before + "::" + picked, op }; break;
    }
    std::string list;
    for (const std::string &name : names) {
        char normal[1024];
        if (!normalizeRefName(name.data(), name.size(), normal, sizeof normal))
            continue;
        list += (list.empty() ? "" : ",") + name;
    }
    return list.empty() ? "f" : list;
}

// What an input runs.
enum Check {
    CHECK_SCAN,      // one scan
    CHECK_SORTED,    // the sorted run against one scan after another
    CHECK_PARALLEL,  // the parallel run against it
    CHECK_REFS,      // --refs on one file
    CHECK_REFS_POOL  // --refs in the parallel run against one file after another
};

// The options of a run from the mode bytes:
//   m0 bits 0-1  0 none, 1 -n, 2 -N, 3 -x;  bit 2 -B;  bits 3-4 -h: 0 none,
//                1 "c.cc" (sources are headers), 2 ";" (no headers), 3 "h";
//                bit 5 -I with words of the source;  bit 6 -i from m1, m2;
//                bit 7 -s or -S (m2 bit 2)
//   m1 bits 0-7  -i letters d e f g p t v P (with "=" before them)
//   m2 bit 0     -i letter S;  bit 1 "+" instead of "=";  bit 2 see m0;
//                bit 3 -X;  bits 4-6 -i letters m n q;  bit 7 the long
//                forms of the options (--line-numbers, --types=...)
//   m3 bits 0-4  what is run: 0 the sorted run against one scan after
//                another, 1 the parallel run against it, 2 --refs on one
//                file, 3 --refs in the parallel run against one file after
//                another, else one scan (the pool's runs cost several
//                times as much);  bit 5 a header name instead of a source
//                name, or with bits 6-7 the files less 2; bits 6-7 add to
//                the workers (1-3 sorted, 2-4 parallel); the sorted run
//                has -W when m1 has its P bit
//   m4           only for --refs, the byte after m3: bits 0-2 the names
//                asked for (refNames), picked by m1;  bit 3 --locals;
//                bit 4 with --locals, the run without it as well, whose
//                lines must be those of the run with it but its locals;
//                bit 5 on one file, the tag run as well, whose tags of
//                the names must stand on lines of defs or decls;  bit 6
//                without -x, the run with -X the other way round as well,
//                whose lines must differ only in their functions' scopes
// RIVOR_FUZZ_RUNS=scan makes every input one scan, RIVOR_FUZZ_RUNS=pool
// every input the sorted (m3 bit 0 clear) or the parallel run, and
// RIVOR_FUZZ_RUNS=refs every input a --refs run, in the pool when m3
// says so: a campaign gives each its own corpus, so that the costly runs
// of the program's pool do not take the time of the many cheap scans.
struct Mode {
    Check check;
    int numFiles;
    int workers;
    int file;           // one file: the source (0) or the header (1)
    int withoutLocals;  // the --refs run without --locals as well
    int tagsAreDefs;    // the tag run's tags of the names are defs of --refs
    int extendedAlike;  // the --refs run with -X the other way round as well
};

// The mode of an input: its mode bytes taken off data.
static Mode applyMode(const uint8_t **data, size_t *size)
{
    static const uint8_t NoMode[MODE_BYTES] = { 0, 0, 0, 0x1f };
    const uint8_t *m = NoMode;
    if (*size >= MODE_BYTES) {
        m = *data;
        *data += MODE_BYTES;
        *size -= MODE_BYTES;
    }
    static const char *const runs = getenv("RIVOR_FUZZ_RUNS");
    const int select = m[3] & 0x1f;
    static const Check Selected[] = { CHECK_SORTED, CHECK_PARALLEL, CHECK_REFS, CHECK_REFS_POOL };
    Check check = select < 4 ? Selected[select] : CHECK_SCAN;
    if (runs != NULL && strcmp(runs, "pool") == 0)
        check = m[3] & 1 ? CHECK_PARALLEL : CHECK_SORTED;
    else if (runs != NULL && strcmp(runs, "scan") == 0)
        check = CHECK_SCAN;
    else if (runs != NULL && strcmp(runs, "refs") == 0)
        check = select == 3 ? CHECK_REFS_POOL : CHECK_REFS;
    const int refs = check == CHECK_REFS || check == CHECK_REFS_POOL;
    uint8_t m4 = 0;
    if (refs && *size > 0) {
        m4 = **data;
        ++*data;
        --*size;
    }

    // Parameters live in buffers of their own: the parser keeps pointers
    // into them and cuts the -h list in place.
    static char hList[32];
    static char iList[32];
    static std::string ignore, ignoreArg, refsArg;
    const char *args[24];
    int n = 0;
    int longForm = (m[2] & 0x80) != 0;
    modeName.clear();
    static const char *const Locate[][2] = {
        { NULL, NULL }, { "-n", "--line-numbers" }, { "-N", "--patterns" }, { "-x", "--xref" },
    };
    if (Locate[m[0] & 3][0] != NULL)
        args[n++] = Locate[m[0] & 3][longForm];
    if (m[0] & 4)
        args[n++] = longForm ? "--backward" : "-B";
    if (m[2] & 8)
        args[n++] = longForm ? "--extended" : "-X";
    static const char *const Headers[] = { NULL, "c.cc", ";", "h" };
    if (Headers[(m[0] >> 3) & 3] != NULL) {
        if (longForm) {
            snprintf(hList, sizeof hList, "--headers=%s", Headers[(m[0] >> 3) & 3]);
            args[n++] = hList;
        } else {
            snprintf(hList, sizeof hList, "%s", Headers[(m[0] >> 3) & 3]);
            args[n++] = "-h";
            args[n++] = hList;
        }
    }
    if (m[0] & 0x20) {
        ignore = ignoreWords(*data, *size, m[1]);
        if (!ignore.empty() && longForm) {
            ignoreArg = "--ignore=" + ignore;
            args[n++] = ignoreArg.c_str();
        } else if (!ignore.empty()) {
            args[n++] = "-I";
            args[n++] = ignore.c_str();
        }
    }
    char *p = iList;
    if (m[0] & 0x40) {
        *p++ = (m[2] & 2) ? '+' : '=';
        for (int bit = 0; bit < 8; bit++)
            if (m[1] & (1 << bit))
                *p++ = "defgptvP"[bit];
        if (m[2] & 1)
            *p++ = 'S';
    } else {
        *p++ = '+';
        *p++ = 'p';
    }
    // Members, namespaces and the qualified names.
    for (int bit = 4; bit < 7; bit++)
        if (m[2] & (1 << bit))
            *p++ = "mnq"[bit - 4];
    *p = '\0';
    if (longForm) {
        static char typesArg[48];
        snprintf(typesArg, sizeof typesArg, "--types=%s", iList);
        args[n++] = typesArg;
    } else {
        args[n++] = "-i";
        args[n++] = iList;
    }
    if (m[0] & 0x80)
        args[n++] = (m[2] & 4) ? (longForm ? "--static-prefix" : "-s")
                               : (longForm ? "--statics" : "-S");
    if (refs) {
        refsArg = "--refs=" + refNames(*data, *size, m4, m[1]);
        args[n++] = refsArg.c_str();
        if (m4 & 8)
            args[n++] = "--locals";
    }
    args[n] = NULL;
    for (int i = 0; i < n; i++) {
        modeName += args[i];
        modeName += i + 1 < n ? " " : "";
    }

    Option = DefaultOption;
    int used = -1;
    int status = parseOptions((char **)args, &used);

    if (status != RUN_ON || used != n)
        fail("options not taken", modeName.data(), modeName.size());

    Mode mode = { check, 1, 1, (m[3] >> 5) & 1, refs && (m4 & 0x18) == 0x18,
                  check == CHECK_REFS && (m4 & 0x20) != 0,
                  refs && !Option.xref && (m4 & 0x40) != 0 };
    if (refs) {
        takeRefsOptions();
        Option.warnings = 0;
        startRefs();
    }
    if (check != CHECK_SCAN && check != CHECK_REFS) {
        mode.numFiles = 2 + (m[3] >> 5) % (MAX_FILES - 1);
        mode.workers = 1 + (m[3] >> 7) + (m[3] >> 6 & 1) + (check != CHECK_SORTED);
        // The sorted run checks the duplicates too when P is given.
        if (check == CHECK_SORTED && (m[1] & 0x80)) {
            Option.warnings = 1;
            modeName += " -W";
        }
        modeName += std::string(check == CHECK_SORTED ? " (sorted" : " (parallel") + ", " +
                    std::to_string(mode.numFiles) + " files, " + std::to_string(mode.workers) +
                    " workers)";
    }
    return mode;
}

// Do lines a and b of the file lie on one line of the text with its
// splices joined?
static int sameJoinedLine(const Source *s, long a, long b)
{
    if (a == b)
        return 1;
    if (a < 1 || b < 1 || (size_t)a > s->readerLines.size() || (size_t)b > s->readerLines.size())
        return 0;
    size_t x = s->splicedAt[s->readerLines[(size_t)a - 1]];
    size_t y = s->splicedAt[s->readerLines[(size_t)b - 1]];
    size_t from = x < y ? x : y, to = x < y ? y : x;
    return s->spliced.find('\n', from) >= to;
}

// Every tag a tag run writes for an identifier asked for stands on a line
// that --refs has a def or decl on: the occurrence search reads the text
// as the scan does.
static void checkTagsAreDefs(int file)
{
    std::vector<long> defs;
    for (size_t k = 0; k < Refs.roles.size(); k++)
        if (Refs.roles[k] == "def" || Refs.roles[k] == "decl")
            defs.push_back(Refs.lines[k]);
    // The tag run in the same options, its lines as the cross-reference
    // listing gives them.
    const RefNames asked = Option.refs;
    const int xref = Option.xref;
    Option.refs = RefNames();
    Option.xref = 1;
    static TagSink sink;
    sink.length = 0;
    sink.numTags = 0;
    scanInto(file, &sink);
    Option.refs = asked;
    Option.xref = xref;
    std::string text(sink.data != NULL ? sink.data : "", sink.length);
    for (size_t p = 0; p < text.size();) {
        size_t nl = text.find('\n', p);
        std::string line = text.substr(p, nl - p);
        p = nl + 1;
        std::string name;
        long number = 0;
        const Source *s = NULL;
        if (!splitXrefLine(line, &name, &number, &s))
            continue;  // the check of the tag run's own lines tells
        size_t colon = name.rfind(':');
        if (Option.include.prefix && colon != std::string::npos && name.find("::") == std::string::npos)
            name.erase(0, colon + 1);
        if (!isIdentifier(name) ||
            std::find(Refs.given.begin(), Refs.given.end(), name) == Refs.given.end())
            continue;
        // Where the name is glued to a '$' or a byte from 0x80 on, the
        // scan's name is no name of the search.  A line that splices join
        // to the tag's may hold the def: the search gives a tag on the
        // lines of a name cut by a splice to that name, which may be
        // another one than the tag's.
        int told = 0;
        for (long d : defs)
            told |= sameJoinedLine(s, d, number);
        if (!told && lineHoldsName(s, s->readerLines[(size_t)number - 1], name))
            fail("refs: a tag of the tag run that is no def or decl", line.data(), line.size());
    }
}

static bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

// The run with -X the other way round must write the same lines but for
// the functions, which -X names with their scopes.
static void checkExtendedAlike(int first, int numFiles)
{
    const std::vector<std::string> functions = Refs.functions, unnamed = Refs.unnamed;
    const std::vector<std::string> roles = Refs.roles;
    const std::vector<long> lines = Refs.lines;
    Option.extended = !Option.extended;
    std::string other = runInOrder(first, numFiles);
    Option.extended = !Option.extended;
    if (Refs.unnamed != unnamed)
        fail("refs: -X changes more than the functions", other.data(), other.size());
    for (size_t k = 0; k < functions.size(); k++) {
        const std::string &x = Option.extended ? functions[k] : Refs.functions[k];
        const std::string &plain = Option.extended ? Refs.functions[k] : functions[k];
        // A destructor is "A::~A" with -X, "A" without it.
        if (x != plain && !endsWith(x, "::" + plain) && !endsWith(x, "::~" + plain))
            fail("refs: the function of -X is not that without it in its scope", other.data(),
                 other.size());
    }
    Refs.functions = functions;
    Refs.unnamed = unnamed;
    Refs.roles = roles;
    Refs.lines = lines;
}

// The lines of text that are no local's, as a run without --locals writes
// them: the roles of its lines, as their check noted them, tell.
static std::string withoutLocals(const std::string &text, const std::vector<std::string> &roles)
{
    std::string kept;
    size_t k = 0;
    for (size_t p = 0; p < text.size(); k++) {
        size_t nl = text.find('\n', p);
        if (k >= roles.size() || roles[k] != "local")
            kept.append(text, p, nl + 1 - p);
        p = nl + 1;
    }
    return kept;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Mode mode = applyMode(&data, &size);
    int first = 0;
    std::string one;
    if (mode.check == CHECK_SCAN || mode.check == CHECK_REFS) {
        // The source name or the header name.
        first = mode.file;
        setSource(&Sources[first], data, size);
        one = runInOrder(first, 1);
    } else {
        // The source cut into pieces, one file each.
        size_t from = 0;
        for (int i = 0; i < mode.numFiles; i++) {
            size_t to = size * (size_t)(i + 1) / (size_t)mode.numFiles;
            setSource(&Sources[i], data + from, to - from);
            from = to;
        }
        one = runInOrder(0, mode.numFiles);
        int numTags = Run.tagFile.numTags;
        if (mode.check == CHECK_SORTED) {
            checkSorted(one, runInParallel(mode.numFiles, mode.workers, 1));
        } else {
            std::string parallel = runInParallel(mode.numFiles, mode.workers, 0);
            if (parallel != one || Run.tagFile.numTags != numTags)
                fail(mode.check == CHECK_REFS_POOL
                         ? "refs: the parallel run writes other bytes than one file after another"
                         : "the parallel run writes other bytes than one scan after another",
                     parallel.data(), parallel.size());
        }
    }
    if (mode.extendedAlike)
        checkExtendedAlike(first, mode.numFiles);
    if (mode.tagsAreDefs)
        checkTagsAreDefs(first);
    if (mode.withoutLocals) {
        std::string want = withoutLocals(one, Refs.roles);
        Option.locals = 0;
        std::string got = runInOrder(first, mode.numFiles);
        if (got != want)
            fail("refs: without --locals other lines than those with it but its locals",
                 got.data(), got.size());
    }
    freeIgnoreList();
    freeRefNames();
    return 0;
}
