// src/input/cpp.cpp: the preprocessor-aware character stream.  Comments,
// literals and directive lines are folded away, conditional branches are
// followed by a fixed rule instead of being evaluated, and every macro
// definition is tagged while its directive line goes past.
#include "input/input.h"

#include <string.h>

#include "input/input_int.h"

#include "options/options.h"
#include "output/output.h"

CppInfo Cpp;  // all zero at start; the driver resets it for each pass

static inline int isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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
static void skipLiteral(int quote)
{
    const ByteClass &plain = quote == '"' ? StringPlain : CharPlain;
    for (;;) {
        fileSkipRun(plain, NULL);
        int c = fileGetcFast();
        if (c == -1 || c == quote)
            return;
        if (c == '\\') {
            fileGetcFast();
        } else if (c == '\n') {
            File.ungetch = '\n';
            return;
        }
    }
}

// Read a block comment after its "/*"; 0 when the file ends inside it.
static int skipBlockComment(void)
{
    for (;;) {
        // Line feeds inside a comment are counted, and nothing else.
        fileSkipRun(CommentPlain, NULL);
        int c = fileGetcFast();
        // Look at the character after a '*' afresh: "**/" still closes.
        while (c == '*') {
            c = fileGetcFast();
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
static int skipLineComment(void)
{
    for (;;) {
        fileSkipRun(ReaderPlain, NULL);
        int c = fileGetcFast();
        if (c == -1)
            return 0;
        if (c == '\n') {
            File.ungetch = '\n';
            return 1;
        }
    }
}

// The characters of a directive word and of a macro name.
static constexpr ByteClass wordBytes(int digitsToo)
{
    ByteClass t = {};
    for (int c = 'a'; c <= 'z'; c++)
        t.at[c] = t.at[c - 'a' + 'A'] = 1;
    if (digitsToo) {
        for (int c = '0'; c <= '9'; c++)
            t.at[c] = 1;
        t.at[(unsigned char)'_'] = 1;
    }
    return t;
}
static constexpr ByteClass DirectiveWordBytes = wordBytes(0);
static constexpr ByteClass MacroNameBytes = wordBytes(1);

// Read a word into Cpp.tag.name, c being its first character; the
// following characters are taken while their class in accept is not 0.  A
// word longer than the buffer keeps its first TAG_NAME_MAX characters and
// the rest is consumed, so that it cannot spill over into the text after
// it.
static void readDirectiveWord(int c, const ByteClass &accept, int lettersOnly)
{
    char *name = Cpp.tag.name;
    int n = 0;
    name[n++] = (char)c;
    for (;;) {
        // The bulk of a word comes straight from the window; a splice or a
        // line start in the middle goes through the reader.
        if (File.ungetch == 0 && !File.newLine) {
            const unsigned char *d = Window.data;
            int start = Window.pos, pos = skipWordBytes(start, lettersOnly);
            while (accept.at[d[pos]] != 0)
                pos++;
            int room = TAG_NAME_MAX - n;
            int take = pos - start < room ? pos - start : room;
            memcpy(name + n, d + start, take);
            n += take;
            Window.pos = pos;
        }
        // The word's own line: the character that ends it may lie beyond a
        // backslash-newline, on the next line.
        Cpp.tag.location = File.linePosition;
        Cpp.tag.lineNumber = File.lineNumber;
        c = fileGetcFast();
        if (c == -1 || accept.at[c] == 0)
            break;
        if (n < TAG_NAME_MAX)
            name[n++] = (char)c;
    }
    name[n] = '\0';
    File.ungetch = c;
}

static void openLevel(int ignoring, int branchTaken)
{
    if (Cpp.level == CPP_MAX_LEVELS - 1)
        return;
    Cpp.level++;
    Cpp.conditional[Cpp.level].ignoring = ignoring;
    Cpp.conditional[Cpp.level].branchTaken = branchTaken;
}

static void classifyWord(void)
{
    const char *word = Cpp.tag.name;
    int level = Cpp.level;
    ConditionalLevel *entry = &Cpp.conditional[level];

    Cpp.directive = DIRECTIVE_NONE;
    if (strcmp(word, "define") == 0) {
        Cpp.directive = DIRECTIVE_DEFINE;
    } else if (word[0] == 'i' && word[1] == 'f') {
        Cpp.directive = DIRECTIVE_IF;
    } else if (level == 0) {
        // #endif, #else and #elif without an open conditional change nothing.
    } else if (strcmp(word, "endif") == 0) {
        Cpp.level--;
    } else if (strcmp(word, "elif") == 0) {
        int enclosing = Cpp.conditional[level - 1].ignoring;
        if (!Option.retryMode && Cpp.resolveRequired)
            entry->ignoring = 1;  // one version of a split statement only
        else
            entry->ignoring = enclosing;
    } else if (strcmp(word, "else") == 0) {
        int enclosing = Cpp.conditional[level - 1].ignoring;
        if (!Option.retryMode && Cpp.resolveRequired)
            entry->ignoring = enclosing || entry->branchTaken;
        else
            entry->ignoring = enclosing;
    }
}

// Feed one character of a directive line or of skipped text; returns
// whether the current conditional level is skipped.
static int handleDirective(int c)
{
    switch (Cpp.directive) {
    case DIRECTIVE_WORD:
        readDirectiveWord(c, DirectiveWordBytes, 1);
        classifyWord();
        break;
    case DIRECTIVE_DEFINE:
        // The position is that of the name's last character, so that a name
        // followed by a backslash-newline keeps its own line.
        readDirectiveWord(c, MacroNameBytes, 0);
        Cpp.directive = DIRECTIVE_NONE;
        // A name must start like an identifier; "#define 42" in skipped
        // text is no macro, and such a line would sort before every tag.
        if (isLetter(c) || c == '_')
            makeTagEntry(&Cpp.tag, File.isHeader ? SCOPE_GLOBAL : SCOPE_STATIC,
                         TT_DEF, Option.locate != LOCATE_PATTERNS);
        break;
    case DIRECTIVE_IF:
        Cpp.directive = DIRECTIVE_NONE;
        if (Option.retryMode)
            openLevel(0, 1);
        else if (c == '0')
            openLevel(1, 0);
        else
            openLevel(Cpp.conditional[Cpp.level].ignoring, 1);
        break;
    default:
        break;
    }
    return Cpp.conditional[Cpp.level].ignoring;
}

// The bytes that cppGetc hands out as they are when a call finds one next.
static constexpr ByteClass LivePlain = plainBytes("", 1);

__attribute__((noinline)) static int cppGetcSlow(void);

int cppGetc(void)
{
    if (Cpp.ungetch != 0) {
        int c = Cpp.ungetch;
        Cpp.ungetch = 0;
        return c;
    }
    // A call starts in live text, where a plain byte comes out as it is.
    if (File.ungetch == 0) {
        unsigned char c = Window.data[Window.pos];
        unsigned k = LivePlain.at[c];
        if (k != BYTE_STOP) {
            if (File.newLine) {
                File.newLine = 0;
                File.linePosition = Window.offset + Window.pos;
                File.lineNumber++;
            }
            Window.pos++;
            if (k == BYTE_OTHER)
                Cpp.accept = 0;
            return c;
        }
    }
    return cppGetcSlow();
}

// The rest of cppGetc: everything but a plain byte at the start of a call.
static int cppGetcSlow(void)
{
    int swallow = 0;  // a directive line or skipped text is being consumed
    int skip = 0;     // the current level is skipped, as last reported
    for (;;) {
        // Between directive words handleDirective changes nothing, so the
        // rest of a directive line and skipped text go by in runs; a line
        // feed ends the one and not the other.
        if (swallow && Cpp.directive == DIRECTIVE_NONE)
            fileSkipRun(skip ? SkippedPlain : DirectivePlain, &Cpp.accept);
        int c = fileGetcFast();
        switch (c) {
        case -1:
            return -1;
        case ' ':
        case '\t':
            break;
        case '\n':
            if (swallow && !skip)
                swallow = 0;
            Cpp.accept = 1;
            break;
        case '"':
            Cpp.accept = 0;
            skipLiteral('"');
            c = 'S';
            break;
        case '\'':
            Cpp.accept = 0;
            skipLiteral('\'');
            c = 'C';
            break;
        case '#':
            if (Cpp.accept) {
                swallow = 1;
                Cpp.directive = DIRECTIVE_WORD;
                Cpp.accept = 0;
            }
            break;
        case '/': {
            int next = fileGetcFast();
            if (next == '*') {
                if (!skipBlockComment())
                    return -1;
                c = ' ';
            } else if (next == '/') {
                if (!skipLineComment())
                    return -1;
                c = '\n';
            } else {
                File.ungetch = next;
                Cpp.accept = 0;
            }
            break;
        }
        default:
            Cpp.accept = 0;
            if (swallow)
                skip = handleDirective(c);
            break;
        }
        if (!swallow)
            return c;
    }
}

int cppSkipPlain(const ByteClass &cls)
{
    // Only at the start of a cppGetc call is the stream surely in live
    // text, where each plain byte would be handed out and dropped.
    if (Cpp.ungetch != 0)
        return 0;
    return fileSkipRun(cls, &Cpp.accept);
}

int cppTakeRun(const ByteClass &cls, char *buf, int room)
{
    if (Cpp.ungetch != 0 || File.ungetch != 0 || room <= 0)
        return 0;
    const unsigned char *d = Window.data;
    int start = Window.pos, pos = start, end = start + room;
    if (cls.at[d[pos]] == 0)
        return 0;
    if (File.newLine) {
        File.newLine = 0;
        File.linePosition = Window.offset + pos;
        File.lineNumber++;
    }
    unsigned seen = 0;
    do
        seen |= cls.at[d[pos++]];
    while (pos < end && cls.at[d[pos]] != BYTE_STOP);
    if (seen & BYTE_OTHER)
        Cpp.accept = 0;
    memcpy(buf, d + start, pos - start);
    Window.pos = pos;
    return pos - start;
}
