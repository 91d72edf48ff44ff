// src/parse/token.cpp: the token reader.  Names, keywords and the few
// punctuation marks that matter for a tag; parameter lists, array bounds,
// initializers and function bodies are swallowed on the way.
#include "parse/parse_int.h"

#include <string.h>

#include "input/input.h"
#include "options/options.h"

// The stream never delivers '\r', '\v' or '\f', but the test is the C
// locale's all the same.
static inline int isWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static int nextNonWhite(ScanInfo *scan)
{
    int c;
    do
        c = cppGetc(scan);
    while (isWhite(c));
    return c;
}

static constexpr ByteClass BlankBytes = onlyBytes(" \t\n");

// Read a word whose first character is c into name; a word longer than
// TAG_NAME_MAX ends there and the rest begins the next word.  Returns the
// character after the word, which is pushed back.
static int readWord(ScanInfo *scan, int c, char *name)
{
    int n = 0;
    name[n++] = (char)c;
    for (;;) {
        n += cppTakeRun(scan, WordBytes, name + n, TAG_NAME_MAX - n);
        c = cppGetc(scan);
        if (n == TAG_NAME_MAX || !isWordChar(c))
            break;
        name[n++] = (char)c;
    }
    name[n] = '\0';
    cppUngetc(scan, c);
    return c;
}

// A word that can stand before a literal's opening quote.
static int isPrefixWord(const char *word)
{
    switch (word[0]) {
    case 'L':
    case 'U':
        return word[1] == '\0' || (word[1] == 'R' && word[2] == '\0');
    case 'u':
        if (word[1] == '8')
            return word[2] == '\0' || (word[2] == 'R' && word[3] == '\0');
        return word[1] == '\0' || (word[1] == 'R' && word[2] == '\0');
    case 'R':
        return word[1] == '\0';
    default:
        return 0;
    }
}

// The word just read, followed by the character after it, is the prefix
// of a literal: L"x", u8'x', and the R of a raw string, whose text the
// stream has consumed whole.  The character is looked at first: it is
// rarely a quote.
static inline int isLiteralPrefix(const char *word, int after)
{
    return (after == CPP_STRING || after == CPP_CHAR) && isPrefixWord(word);
}

void initStatement(StatementInfo *st)
{
    st->storage = STORAGE_NONE;
    st->declaration = DECL_NONE;
    st->token = TOKEN_SEMICOLON;
    st->prevToken = TOKEN_SEMICOLON;
    st->prev2Token = TOKEN_SEMICOLON;
    st->funcPointer = 0;
    st->gotName = 0;
    st->inEnumBody = 0;
    st->slotIndex = 0;
    for (int i = 0; i < 2; i++) {
        st->slot[i].location = 0;
        st->slot[i].lineNumber = 0;
        st->slot[i].name[0] = '\0';
    }
}

// Skip to the character that closes pair[0], which has been read; 0 at end
// of input.  In retry mode a brace block across which the conditional level
// changes is no longer counted: it ends at the next '}' in column one.
static constexpr ByteClass ParenPlain = plainBytes("()");
static constexpr ByteClass BracketPlain = plainBytes("[]");
static constexpr ByteClass BracePlain = plainBytes("{}");
static constexpr ByteClass InitializerPlain = plainBytes(";,([{}");

static int skipToMatch(ScanInfo *scan, const char *pair)
{
    const int open = pair[0], close = pair[1];
    const int recover = scan->retryMode && open == '{';
    const int startLevel = scan->cpp.level;
    const ByteClass &plain = open == '(' ? ParenPlain : open == '[' ? BracketPlain : BracePlain;
    int depth = 1;
    for (;;) {
        cppSkipPlain(scan, plain);
        int c = cppGetc(scan);
        if (c == -1)
            return 0;
        if (c != open && c != close)
            continue;
        if (recover && scan->cpp.level != startLevel) {
            int prev = 0;
            for (;;) {
                c = cppGetc(scan);
                if (c == -1 || (prev == '\n' && c == '}'))
                    return 1;
                prev = c;
            }
        }
        depth += c == open ? 1 : -1;
        if (depth == 0)
            return 1;
    }
}

static int isIgnored(const char *name)
{
    for (unsigned i = 0; i < Option.ignore.count; i++)
        if (strcmp(name, Option.ignore.list[i]) == 0)
            return 1;
    return 0;
}

enum KeywordEffect {
    SET_DECL,     // declaration = value
    SET_STORAGE,  // storage = value
    QUALIFIER     // no effect; the word is passed over
};

struct Keyword {
    const char *word;
    int effect;  // a KeywordEffect
    int value;
};

// The keywords, grouped by first letter so that a word whose first letter
// begins none costs one test.
static const Keyword KeywordsC[] = {
    { "class", SET_DECL, DECL_CLASS }, { "const", QUALIFIER, 0 },
    { "char", SET_DECL, DECL_NONE }, { NULL, 0, 0 },
};
static const Keyword KeywordsD[] = { { "double", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsE[] = {
    { "enum", SET_DECL, DECL_ENUM }, { "extern", SET_STORAGE, STORAGE_EXTERN }, { NULL, 0, 0 },
};
static const Keyword KeywordsF[] = { { "float", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsI[] = {
    { "int", SET_DECL, DECL_NONE }, { "inline", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsL[] = { { "long", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsO[] = { { "overload", QUALIFIER, 0 }, { NULL, 0, 0 } };
static const Keyword KeywordsP[] = {
    { "private", SET_STORAGE, STORAGE_STATIC }, { "public", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsS[] = {
    { "static", SET_STORAGE, STORAGE_STATIC }, { "struct", SET_DECL, DECL_STRUCT },
    { "short", SET_DECL, DECL_NONE }, { "signed", SET_DECL, DECL_NONE }, { NULL, 0, 0 },
};
static const Keyword KeywordsT[] = { { "typedef", SET_STORAGE, STORAGE_TYPEDEF }, { NULL, 0, 0 } };
static const Keyword KeywordsU[] = {
    { "union", SET_DECL, DECL_UNION }, { "unsigned", SET_DECL, DECL_NONE }, { NULL, 0, 0 },
};
static const Keyword KeywordsV[] = {
    { "virtual", QUALIFIER, 0 }, { "void", SET_DECL, DECL_NONE },
    { "volatile", QUALIFIER, 0 }, { NULL, 0, 0 },
};

static const Keyword *keywordsFor(int first)
{
    switch (first) {
    case 'c': return KeywordsC;
    case 'd': return KeywordsD;
    case 'e': return KeywordsE;
    case 'f': return KeywordsF;
    case 'i': return KeywordsI;
    case 'l': return KeywordsL;
    case 'o': return KeywordsO;
    case 'p': return KeywordsP;
    case 's': return KeywordsS;
    case 't': return KeywordsT;
    case 'u': return KeywordsU;
    case 'v': return KeywordsV;
    default: return NULL;
    }
}

int isKeyword(const char *word)
{
    const Keyword *k = keywordsFor((unsigned char)word[0]);
    for (; k != NULL && k->word != NULL; k++)
        if (strcmp(word, k->word) == 0)
            return 1;
    return 0;
}

// Classify the word just read into the current slot.
static void analyzeIdentifier(ScanInfo *scan, StatementInfo *st)
{
    TagToken *slot = &st->slot[st->slotIndex];
    const char *name = slot->name;

    st->token = TOKEN_KEYWORD;
    if (Option.ignore.count > 0 && isIgnored(name)) {
        st->token = TOKEN_NONE;
        slot->name[0] = '\0';
        return;
    }
    const Keyword *k = keywordsFor((unsigned char)name[0]);
    if (k != NULL) {
        for (; k->word != NULL; k++) {
            if (strcmp(name, k->word) != 0)
                continue;
            if (k->effect == SET_DECL)
                st->declaration = k->value;
            else if (k->effect == SET_STORAGE)
                st->storage = k->value;
            else
                st->token = TOKEN_NONE;
            return;
        }
    }
    st->token = TOKEN_NAME;
    st->gotName = 1;
    cppTakePosition(scan, slot);
}

// Skip old-style parameter declarations, "int f(a) int a; {", c being the
// first character after the parameter list.  The character that stops the
// skip is pushed back.
static void skipParameterDeclarations(ScanInfo *scan, int c)
{
    while (c != '{') {
        if (isWordStart(c)) {
            for (;;) {
                c = cppGetc(scan);
                if (c == -1 || c == ';')
                    break;
                if (c == '{' && !skipToMatch(scan, "{}")) {
                    c = -1;
                    break;
                }
            }
            if (c == -1)
                break;
        }
        c = nextNonWhite(scan);
        if (c == -1 || c == ';' || c == ',')
            break;
    }
    cppUngetc(scan, c);
}

// A parenthesised group, its '(' read, and what follows it; 0 when the
// input ends inside it.
static int analyzeParens(ScanInfo *scan, StatementInfo *st)
{
    int c = nextNonWhite(scan);
    if (c == '*') {
        st->gotName = 0;
        st->funcPointer = 1;
        st->token = TOKEN_NONE;
        return 1;
    }

    TagToken inner;
    int haveInner = 0;
    if (isWordStart(c)) {
        int after = readWord(scan, c, inner.name);
        cppTakePosition(scan, &inner);
        haveInner = !isLiteralPrefix(inner.name, after);
    } else {
        // "int foo PROTO((int a));": the name before the macro word is the
        // one declared.
        if (c == '(' && st->gotName && st->slot[st->slotIndex ^ 1].name[0] != '\0')
            st->slotIndex ^= 1;
        cppUngetc(scan, c);
    }
    if (!skipToMatch(scan, "()"))
        return 0;

    int d = nextNonWhite(scan);
    if (st->gotName && (d == '{' || d == ';' || d == ',')) {
        st->token = TOKEN_ARGS;
        st->declaration = DECL_NONE;
        cppUngetc(scan, d);
    } else if (st->gotName && isWordStart(d)) {
        st->token = TOKEN_ARGS;
        st->declaration = DECL_NONE;
        skipParameterDeclarations(scan, d);
    } else if (!st->gotName && haveInner) {
        // "int (name)(void);" declares name.
        st->slot[st->slotIndex] = inner;
        st->gotName = 1;
        st->token = TOKEN_NAME;
        cppUngetc(scan, d);
    } else {
        st->token = TOKEN_NONE;
        cppUngetc(scan, d);
    }
    return 1;
}

// An initializer after '=': up to the ',' or ';' that ends the declarator,
// or the '}' that ends an enum body.  0 at end of input.
static int skipInitializer(ScanInfo *scan, StatementInfo *st)
{
    const int inEnum = st->inEnumBody;
    for (;;) {
        cppSkipPlain(scan, InitializerPlain);
        int c = cppGetc(scan);
        switch (c) {
        case -1:
            return 0;
        case ';':
            st->token = TOKEN_SEMICOLON;
            return 1;
        case ',':
            st->token = TOKEN_COMMA;
            return 1;
        case '(':
            if (!skipToMatch(scan, "()"))
                return 0;
            break;
        case '[':
            if (!skipToMatch(scan, "[]"))
                return 0;
            break;
        case '{':
            if (!skipToMatch(scan, "{}"))
                return 0;
            break;
        case '}':
            if (inEnum) {
                st->inEnumBody = 0;
                st->token = TOKEN_ENUM_END;
                return 1;
            }
            // A stray '}' is read past: the declarator goes on to its ';'.
            break;
        default:
            break;
        }
    }
}

// A '{': enter an enum body, analyse a struct, union, class or extern "C"
// body one level deeper, or skip any other block.
static int handleBraceOpen(ScanInfo *scan, StatementInfo *st, int level)
{
    int result = 1;
    switch (st->declaration) {
    case DECL_ENUM:
        st->inEnumBody = 1;
        break;
    case DECL_CLASS:
    case DECL_STRUCT:
    case DECL_UNION:
    case DECL_EXTERN_BLOCK:
        if (level + 1 <= MAX_NESTED_BODIES) {
            result = createTags(scan, level + 1);
            break;
        }
        [[fallthrough]];
    default:
        result = skipToMatch(scan, "{}");
        break;
    }
    st->token = TOKEN_BRACE_OPEN;
    return result;
}

int nextToken(ScanInfo *scan, StatementInfo *st, int level)
{
    int result = 1;
    do {
        // Blanks between tokens go by in runs; like any white space they
        // leave nothing significant read.
        if (cppSkipPlain(scan, BlankBytes) != 0)
            st->token = TOKEN_NONE;
        int c = cppGetc(scan);
        switch (c) {
        case ';':
            st->token = TOKEN_SEMICOLON;
            break;
        case ',':
            st->token = TOKEN_COMMA;
            break;
        case '*':
            // The declarator after a pointer star replaces the type name.
            st->gotName = 0;
            break;
        case ':':
            if (st->declaration == DECL_CLASS) {
                // A class's base list never names what is declared.
                do {
                    cppSkipPlain(scan, BracePlain);
                    c = cppGetc(scan);
                } while (c != '{' && c != -1);
                cppUngetc(scan, c);
            } else {
                st->token = TOKEN_NONE;
            }
            break;
        case '(':
            result = analyzeParens(scan, st);
            break;
        case '[':
            result = skipToMatch(scan, "[]");
            st->token = TOKEN_NONE;
            break;
        case '=':
            result = skipInitializer(scan, st);
            break;
        case '{':
            result = handleBraceOpen(scan, st, level);
            break;
        case '}':
            if (st->inEnumBody) {
                st->inEnumBody = 0;
                st->token = TOKEN_ENUM_END;
            } else if (level > 0) {
                st->token = TOKEN_END;
                return 1;
            } else {
                st->token = TOKEN_NONE;
                return 0;
            }
            break;
        case -1:
            st->token = TOKEN_END;
            break;
        case CPP_STRING:
            // extern "C" opens a block of declarations or marks one; any
            // other string literal is passed over.
            if (!st->gotName && st->storage == STORAGE_EXTERN) {
                st->declaration = DECL_EXTERN_BLOCK;
                st->token = TOKEN_KEYWORD;
            } else {
                st->token = TOKEN_NONE;
            }
            break;
        default:
            if (isWordStart(c)) {
                if (st->gotName)
                    st->slotIndex ^= 1;
                char *name = st->slot[st->slotIndex].name;
                if (isLiteralPrefix(name, readWord(scan, c, name))) {
                    // The prefix belongs to the literal after it, like an
                    // ignored word it leaves no name.
                    name[0] = '\0';
                    st->token = TOKEN_NONE;
                } else {
                    analyzeIdentifier(scan, st);
                }
                // A qualifier, an ignored word or a literal prefix after a
                // name leaves the name's slot current.
                if (st->gotName && st->token == TOKEN_NONE)
                    st->slotIndex ^= 1;
            } else if (c >= '0' && c <= '9') {
                // A number goes whole, so that its suffix or the direction
                // letter of an assembler label ("663f") never reads as a name.
                do
                    c = cppGetc(scan);
                while (isWordChar(c));
                cppUngetc(scan, c);
                st->token = TOKEN_NONE;
            } else {
                st->token = TOKEN_NONE;
            }
            break;
        }
    } while (result && st->token == TOKEN_NONE);
    return result;
}
