// src/input/cpp.cpp: the preprocessor-aware character stream.  Comments,
// literals and directive lines are folded away, conditional branches are
// followed by a fixed rule instead of being evaluated, and every macro
// definition is handed to the scan's owner while its directive line goes
// past.
#include "input/input.h"

#include <string.h>

#include "input/input_int.h"

void cppReset(ScanInfo *scan, int retryMode)
{
    CppInfo *cpp = &scan->cpp;
    cpp->ungetch = 0;
    cpp->directive = DIRECTIVE_NONE;
    cpp->accept = 1;
    cpp->resolveRequired = 0;
    cpp->level = 0;
    cpp->excess = 0;
    cpp->conditional[0].ignoring = 0;
    cpp->conditional[0].branchTaken = 0;
    scan->retryMode = retryMode;
}

// Runs of bytes that need no look: inside a literal, a block comment, a
// line comment, and a directive line or skipped text.
static constexpr ByteClass StringPlain = readerBytes("\"");
static constexpr ByteClass CharPlain = readerBytes("'");
static constexpr ByteClass CommentPlain = readerBytes("*", 1);
static constexpr ByteClass DirectivePlain = plainBytes("", 1);
static constexpr ByteClass SkippedPlain = plainBytes("");

// Read a string or character literal up to its closing quote.  A literal
// still open at the line end stops there; the newline is read again.
static void skipLiteral(ScanInfo *scan, int quote)
{
    const ByteClass &plain = quote == '"' ? StringPlain : CharPlain;
    for (;;) {
        fileSkipRun(scan, plain, NULL);
        int c = fileGetcFast(scan);
        if (c == -1 || c == quote)
            return;
        if (c == '\\') {
            fileGetcFast(scan);
        } else if (c == '\n') {
            scan->file.ungetch = '\n';
            return;
        }
    }
}

// The string literal whose opening quote was read last is a raw string:
// the word just before the quote is R, LR, uR, UR or u8R.
static int isRawString(const ScanInfo *scan)
{
    const ReadWindow *w = &scan->window;
    // The quote is the byte before pos, whether or not it was pushed back
    // on the way; most literals follow no R.
    if (w->pos == 0 || (w->pos >= 2 && w->data[w->pos - 2] != 'R'))
        return 0;
    unsigned char b[4];
    int n = fileReadBefore(scan, windowOffset(w, w->pos - 1), b, (int)sizeof b);
    if (n == 0 || b[n - 1] != 'R')
        return 0;
    int start = n - 1;
    while (start > 0 && isWordChar(b[start - 1]))
        start--;
    if (start == 0 && n == (int)sizeof b)
        return 0;  // a word longer than any prefix
    const unsigned char *p = b + start;
    switch (n - 1 - start) {
    case 0: return 1;
    case 1: return p[0] == 'L' || p[0] == 'u' || p[0] == 'U';
    case 2: return p[0] == 'u' && p[1] == '8';
    default: return 0;
    }
}

// The raw string's body may hold quotes and anything else; it ends only at
// ')', the delimiter and a quote.
static constexpr ByteClass RawPlain = readerBytes(")", 1);

// Read a raw string after its opening quote: R"delim( ... )delim".  What
// cannot open one (no '(' within the 16 characters a delimiter may have)
// is read as an ordinary literal from the character that shows it.
static void skipRawString(ScanInfo *scan)
{
    enum { DELIMITER_MAX = 16 };
    char delim[DELIMITER_MAX];
    int n = 0;
    for (;;) {
        int c = fileGetcFast(scan);
        if (c == '(')
            break;
        if (n == DELIMITER_MAX || c == -1 || c == '"' || c == ')' || c == '\\' || c == ' ' ||
            c == '\t' || c == '\n') {
            if (c == -1 || c == '"')
                return;
            scan->file.ungetch = c;
            skipLiteral(scan, '"');
            return;
        }
        delim[n++] = (char)c;
    }
    int c = fileGetcFast(scan);
    for (;;) {
        if (c == -1)
            return;
        if (c != ')') {
            fileSkipRun(scan, RawPlain, NULL);
            c = fileGetcFast(scan);
            continue;
        }
        // A ')': the delimiter and the quote must follow; a character that
        // does not is looked at afresh, as it may be the next ')'.
        int i = 0;
        for (c = fileGetcFast(scan); i < n && c == delim[i]; c = fileGetcFast(scan))
            i++;
        if (i == n && c == '"')
            return;
    }
}

// Note the lines that begin between the file offsets start and end, text
// the analysis never sees (a block comment, a skipped branch), as far as
// the window still holds it: a search pattern for a later line of the
// same text would stop at such a line.  Blank lines, a comment's " * "
// lines and directives are left out, as no tag line reads so; and these
// lines fill at most half of the set, which is kept for declarations.
// Of a comment whose second line begins with a '*' (" * text") no line is
// noted: code that was commented out is not laid out so.
static void noteHiddenLines(ScanInfo *scan, long start, long end, int comment)
{
    const ReadWindow *w = &scan->window;
    // A line feed just before start makes a line begin there.
    start--;
    if (start < w->offset)
        start = w->offset;
    if (end > w->offset + w->length)
        end = w->offset + w->length;
    const unsigned char *p = w->data + (start - w->offset);
    const unsigned char *stop = w->data + (end - w->offset);
    while (p < stop) {
        const unsigned char *nl = (const unsigned char *)memchr(p, '\n', (size_t)(stop - p));
        if (nl == NULL)
            return;
        p = nl + 1;
        const unsigned char *q = p;
        while (q < stop && (*q == ' ' || *q == '\t'))
            q++;
        if (q < stop && *q == '*' && comment)
            return;
        comment = 0;
        if (q == stop || *q == '\n' || *q == '\r' || *q == '*' || *q == '#')
            continue;
        if (scan->lines.count >= LINE_SET_MAX / 2)
            return;
        fileNoteLine(scan, windowOffset(w, (int)(p - w->data)), NOTED_LINE_SIZE);
    }
}

// Read a block comment after its "/*"; 0 when the file ends inside it.
//
// This and the other loops over every byte of the scan (cppGetc and its
// slow path, cppSkipPlain, cppTakeRun) start on a cache line: their speed
// then no longer moves by some percent with the size of the code linked
// before them.
__attribute__((aligned(64))) static int skipBlockComment(ScanInfo *scan)
{
    for (;;) {
        // Line feeds inside a comment are counted, and nothing else.
        fileSkipRun(scan, CommentPlain, NULL);
        int c = fileGetcFast(scan);
        // Look at the character after a '*' afresh: "**/" still closes.
        while (c == '*') {
            c = fileGetcFast(scan);
            if (c == '/')
                return 1;
        }
        if (c == -1)
            return 0;
    }
}

// Read a line comment after its "//"; its newline is put back, so that
// the caller sees one '\n' for the comment and one for the line end.
// A backslash escapes nothing here: the reader has already spliced every
// backslash-newline, so the comment ends at the next '\n' it delivers.
// After "// dir C:\\" the second backslash joins the next line, and when
// that line is empty its newline ends the comment, as for the compiler.
static int skipLineComment(ScanInfo *scan)
{
    for (;;) {
        fileSkipRun(scan, ReaderPlain, NULL);
        int c = fileGetcFast(scan);
        if (c == -1)
            return 0;
        if (c == '\n') {
            scan->file.ungetch = '\n';
            return 1;
        }
    }
}


// The characters of a directive word and of a macro name.
static constexpr ByteClass DirectiveWordBytes =
    onlyBytes("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
static constexpr const ByteClass &MacroNameBytes = WordBytes;

// Read a word into cpp.tag.name, c being its first character; the
// following characters are taken while their class in accept is not 0.  A
// word longer than the buffer keeps its first TAG_NAME_MAX characters and
// the rest is consumed, so that it cannot spill over into the text after
// it.
static void readDirectiveWord(ScanInfo *scan, int c, const ByteClass &accept, int lettersOnly)
{
    FileInfo *file = &scan->file;
    ReadWindow *w = &scan->window;
    TagToken *tag = &scan->cpp.tag;
    char *name = tag->name;
    int n = 0;
    name[n++] = (char)c;
    for (;;) {
        // The bulk of a word comes straight from the window; a splice or a
        // line start in the middle goes through the reader.
        if (file->ungetch == 0 && !file->newLine) {
            const unsigned char *d = w->data;
            int start = w->pos, pos = skipWordBytes(w, start, lettersOnly);
            while (accept.at[d[pos]] != 0)
                pos++;
            int room = TAG_NAME_MAX - n;
            int take = pos - start < room ? pos - start : room;
            memcpy(name + n, d + start, (size_t)take);
            n += take;
            w->pos = pos;
        }
        // The word's own line: the character that ends it may lie beyond a
        // backslash-newline, on the next line.
        tag->location = file->linePosition;
        tag->lineNumber = file->lineNumber;
        c = fileGetcFast(scan);
        if (c == -1 || accept.at[c] == 0)
            break;
        if (n < TAG_NAME_MAX)
            name[n++] = (char)c;
    }
    name[n] = '\0';
    file->ungetch = c;
}

// Open one conditional level.  Past the deepest level kept, the levels are
// only counted, so that each #endif still closes its own #if; their text
// is read as that of the deepest level.
static void openLevel(CppInfo *cpp, int ignoring, int branchTaken)
{
    if (cpp->level == CPP_MAX_LEVELS - 1) {
        cpp->excess++;
        return;
    }
    cpp->level++;
    cpp->conditional[cpp->level].ignoring = ignoring;
    cpp->conditional[cpp->level].branchTaken = branchTaken;
}

static void classifyWord(ScanInfo *scan)
{
    CppInfo *cpp = &scan->cpp;
    const char *word = cpp->tag.name;
    int level = cpp->level;
    ConditionalLevel *entry = &cpp->conditional[level];

    cpp->directive = DIRECTIVE_NONE;
    if (strcmp(word, "define") == 0) {
        cpp->directive = DIRECTIVE_DEFINE;
    } else if (word[0] == 'i' && word[1] == 'f') {
        cpp->directive = DIRECTIVE_IF;
    } else if (level == 0) {
        // #endif, #else and #elif without an open conditional change nothing.
    } else if (cpp->excess > 0) {
        // A level that is only counted has no state to change.
        if (strcmp(word, "endif") == 0)
            cpp->excess--;
    } else if (strcmp(word, "endif") == 0) {
        cpp->level--;
    } else if (strcmp(word, "elif") == 0) {
        int enclosing = cpp->conditional[level - 1].ignoring;
        if (!scan->retryMode && cpp->resolveRequired)
            entry->ignoring = 1;  // one version of a split statement only
        else
            entry->ignoring = enclosing;
    } else if (strcmp(word, "else") == 0) {
        int enclosing = cpp->conditional[level - 1].ignoring;
        if (!scan->retryMode && cpp->resolveRequired)
            entry->ignoring = enclosing || entry->branchTaken;
        else
            entry->ignoring = enclosing;
    }
}

// Feed one character of a directive line or of skipped text; returns
// whether the current conditional level is skipped.
static int handleDirective(ScanInfo *scan, int c)
{
    CppInfo *cpp = &scan->cpp;
    switch (cpp->directive) {
    case DIRECTIVE_WORD:
        readDirectiveWord(scan, c, DirectiveWordBytes, 1);
        classifyWord(scan);
        break;
    case DIRECTIVE_DEFINE:
        // The position is that of the name's last character, so that a name
        // followed by a backslash-newline keeps its own line.
        readDirectiveWord(scan, c, MacroNameBytes, 0);
        cpp->directive = DIRECTIVE_NONE;
        // A name must start like an identifier; "#define 42" in skipped
        // text is no macro, and such a line would sort before every tag.
        if (isWordStart(c) && scan->macroFound != NULL)
            scan->macroFound(scan, &cpp->tag);
        break;
    case DIRECTIVE_IF:
        cpp->directive = DIRECTIVE_NONE;
        if (scan->retryMode)
            openLevel(cpp, 0, 1);
        else if (c == '0')
            openLevel(cpp, 1, 0);
        else
            openLevel(cpp, cpp->conditional[cpp->level].ignoring, 1);
        break;
    default:
        break;
    }
    return cpp->conditional[cpp->level].ignoring;
}

// A '/' that opens no comment, or a literal, where the directive's word
// or a macro's name is awaited stands in its place: "#define/x 1" and
// "#/define x" define nothing, as the compiler reads them.  An #if keeps
// waiting for its condition, whose first byte opens its level.
static void endAwaitedWord(CppInfo *cpp)
{
    if (cpp->directive == DIRECTIVE_WORD || cpp->directive == DIRECTIVE_DEFINE)
        cpp->directive = DIRECTIVE_NONE;
}

// The bytes that cppGetc hands out as they are when a call finds one next.
static constexpr ByteClass LivePlain = plainBytes("", 1);

__attribute__((noinline)) static int cppGetcSlow(ScanInfo *scan);

__attribute__((aligned(64))) int cppGetc(ScanInfo *scan)
{
    CppInfo *cpp = &scan->cpp;
    if (cpp->ungetch != 0) {
        int c = cpp->ungetch;
        cpp->ungetch = 0;
        return c;
    }
    // A call starts in live text, where a plain byte comes out as it is.
    if (scan->file.ungetch == 0) {
        ReadWindow *w = &scan->window;
        unsigned char c = w->data[w->pos];
        unsigned k = LivePlain.at[c];
        if (k != BYTE_STOP) {
            startLineAt(&scan->file, windowOffset(w, w->pos));
            w->pos++;
            if (k == BYTE_OTHER)
                cpp->accept = 0;
            return c;
        }
    }
    return cppGetcSlow(scan);
}

// Left in the reader's pushback by a comment whose blank (or newline) has
// gone out before its body: the body is read when the stream goes on.  No
// byte has these values, and the reader hands the pushback on as it is.
enum { BLOCK_COMMENT_REST = 0x100, LINE_COMMENT_REST = 0x101 };

// The rest of cppGetc: everything but a plain byte at the start of a call.
__attribute__((aligned(64))) static int cppGetcSlow(ScanInfo *scan)
{
    CppInfo *cpp = &scan->cpp;
    int swallow = 0;  // a directive line or skipped text is being consumed
    int skip = 0;     // the current level is skipped, as last reported
    long hiddenStart = 0;  // where the skipped text began
    for (;;) {
        // Between directive words handleDirective changes nothing, so the
        // rest of a directive line and skipped text go by in runs; a line
        // feed ends the one and not the other.
        if (swallow && cpp->directive == DIRECTIVE_NONE)
            fileSkipRun(scan, skip ? SkippedPlain : DirectivePlain, &cpp->accept);
        int c = fileGetcFast(scan);
        switch (c) {
        case -1:
            return -1;
        case ' ':
        case '\t':
            break;
        case '\n':
            if (swallow && !skip)
                swallow = 0;
            // A directive's words stand on its line: after a lone '#' in
            // skipped text the next line's "endif" or "define" is text.
            cpp->directive = DIRECTIVE_NONE;
            cpp->accept = 1;
            break;
        case '"':
            cpp->accept = 0;
            endAwaitedWord(cpp);
            if (isRawString(scan))
                skipRawString(scan);
            else
                skipLiteral(scan, '"');
            c = CPP_STRING;
            break;
        case '\'':
            cpp->accept = 0;
            endAwaitedWord(cpp);
            skipLiteral(scan, '\'');
            c = CPP_CHAR;
            break;
        case '#':
            if (cpp->accept) {
                swallow = 1;
                cpp->directive = DIRECTIVE_WORD;
                cpp->accept = 0;
            } else if (cpp->directive == DIRECTIVE_DEFINE) {
                // "#define#x" defines no x; a '#' more before the
                // directive's word is passed over ("##define x").
                cpp->directive = DIRECTIVE_NONE;
            }
            break;
        case BLOCK_COMMENT_REST: {
            long start = fileOffset(scan);
            long line = scan->file.lineNumber;
            if (!skipBlockComment(scan))
                return -1;
            if (scan->noteHiddenLines && scan->file.lineNumber != line)
                noteHiddenLines(scan, start, fileOffset(scan), 1);
            continue;
        }
        case LINE_COMMENT_REST:
            if (!skipLineComment(scan))
                return -1;
            continue;
        case '/': {
            int next = fileGetcFast(scan);
            if (next == '*' && !swallow) {
                // In live text the comment's blank goes out where the
                // comment begins, and its body is read by the next call:
                // a name just before it keeps its own line, which the
                // caller takes after reading the blank ("int x/*\n*/;").
                scan->file.ungetch = BLOCK_COMMENT_REST;
                c = ' ';
            } else if (next == '*') {
                if (!skipBlockComment(scan))
                    return -1;
                c = ' ';
            } else if (next == '/' && !swallow) {
                // The same for a line comment continued by a backslash.
                scan->file.ungetch = LINE_COMMENT_REST;
                c = '\n';
            } else if (next == '/') {
                if (!skipLineComment(scan))
                    return -1;
                c = '\n';
            } else {
                scan->file.ungetch = next;
                cpp->accept = 0;
                endAwaitedWord(cpp);
            }
            break;
        }
        default:
            cpp->accept = 0;
            if (swallow) {
                int skipped = skip;
                skip = handleDirective(scan, c);
                if (skip != skipped && scan->noteHiddenLines) {
                    // A skipped branch begins, or ends at this directive.
                    if (skip)
                        hiddenStart = fileOffset(scan);
                    else
                        noteHiddenLines(scan, hiddenStart, fileOffset(scan), 0);
                }
            }
            break;
        }
        if (!swallow)
            return c;
    }
}

__attribute__((aligned(64))) int cppSkipPlain(ScanInfo *scan, const ByteClass &cls)
{
    // Only at the start of a cppGetc call is the stream surely in live
    // text, where each plain byte would be handed out and dropped.
    if (scan->cpp.ungetch != 0)
        return 0;
    return fileSkipRun(scan, cls, &scan->cpp.accept);
}

__attribute__((aligned(64))) int cppTakeRun(ScanInfo *scan, const ByteClass &cls, char *buf,
                                            int room)
{
    if (scan->cpp.ungetch != 0 || scan->file.ungetch != 0 || room <= 0)
        return 0;
    ReadWindow *w = &scan->window;
    const unsigned char *d = w->data;
    int start = w->pos, pos = start, end = start + room;
    if (cls.at[d[pos]] == 0)
        return 0;
    startLineAt(&scan->file, windowOffset(w, pos));
    unsigned seen = 0;
    do
        seen |= cls.at[d[pos++]];
    while (pos < end && cls.at[d[pos]] != BYTE_STOP);
    if (seen & BYTE_OTHER)
        scan->cpp.accept = 0;
    memcpy(buf, d + start, (size_t)(pos - start));
    w->pos = pos;
    return pos - start;
}
