// src/parse/token.cpp: the token reader.  Names, keywords and the few
// punctuation marks that matter for a tag; parameter lists, array bounds,
// initializers and function bodies are swallowed on the way.
#include "parse/parse_int.h"

#include <string.h>

#include "input/input.h"
#include "options/options.h"

static constexpr ByteClass BlankBytes = onlyBytes(" \t\n");

static constexpr ByteClass BaseListPlain = plainBytes("{;");

void initStatement(StatementInfo *st)
{
    st->storage = STORAGE_NONE;
    st->declaration = DECL_NONE;
    st->token = TOKEN_SEMICOLON;
    st->prevToken = TOKEN_SEMICOLON;
    st->prev2Token = TOKEN_SEMICOLON;
    st->prev3Token = TOKEN_SEMICOLON;
    st->funcPointer = 0;
    st->gotName = 0;
    st->inEnumBody = 0;
    st->lostMacroName = 0;
    st->names = 0;
    st->qualifiedNames = 0;
    st->typeKeyword = 0;
    st->typedQualified = 0;
    st->annotated = 0;
    st->scopedEnum = 0;
    st->tilde = 0;
    st->slotIndex = 0;
    for (int i = 0; i < 2; i++) {
        st->slot[i].location = 0;
        st->slot[i].lineNumber = 0;
        st->slot[i].name[0] = '\0';
    }
    st->argsEnd = 0;
    st->qualifierLength = 0;
    st->qualifierNames = 0;
}

// The statement's current name names what the '{' just read opens, as
// the type tag that the analysis writes for it is named.
static int namesBody(const StatementInfo *st)
{
    const char *name = st->slot[st->slotIndex].name;
    return st->prevToken == TOKEN_NAME && name[0] != '\0' && !isKeyword(name);
}

// A '{': enter an enum body, analyse a struct, union, class, namespace or
// extern "C" body one level deeper, or skip any other block.
static int handleBraceOpen(ScanInfo *scan, StatementInfo *st, int level)
{
    int result = 1;
    ScopeStack *where = whereOf(scan);
    switch (st->declaration) {
    case DECL_ENUM:
        // The enum's level is left at the end of the statement, in the
        // statement loop of this level.
        st->inEnumBody = 1;
        if (where != NULL)
            scopeEnter(where, st, namesBody(st), level);
        break;
    case DECL_CLASS:
    case DECL_STRUCT:
    case DECL_UNION:
    case DECL_EXTERN_BLOCK:
    case DECL_NAMESPACE:
        if (level + 1 <= MAX_NESTED_BODIES) {
            // The body's scope lasts while its statements are read.
            int depth = where != NULL ? where->depth : 0;
            if (where != NULL)
                scopeEnter(where, st, namesBody(st), level);
            result = createTags(scan, level + 1, st->declaration);
            if (where != NULL)
                where->depth = depth;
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

// A word whose first character c has been read: a name or a keyword.
static inline int readName(ScanInfo *scan, StatementInfo *st, int c)
{
    int result = 1;
    TagToken *slot;
    if (st->gotName) {
        st->slotIndex ^= 1;
        slot = &st->slot[st->slotIndex];
        st->lostMacroName =
            slot->name[0] >= 'A' && slot->name[0] <= 'Z' && isMacroName(slot->name);
    } else {
        // The slot holds a keyword, or nothing.
        slot = &st->slot[st->slotIndex];
        st->lostMacroName = 0;
    }
    st->names++;
    int after = readWord(scan, c, slot);
    if (isLiteralPrefix(slot->name, after)) {
        // The prefix belongs to the literal after it, like an ignored word
        // it leaves no name.
        slot->name[0] = '\0';
        st->token = TOKEN_NONE;
    } else if (Option.ignore.count == 0 && c != '_' && keywordsFor(slot->name) == NULL) {
        // Most words begin with a letter that begins no keyword: a name,
        // decided at once.
        st->token = TOKEN_NAME;
        st->gotName = 1;
        return 1;
    } else {
        result = analyzeIdentifier(scan, st);
    }
    // A qualifier, an ignored word or a literal prefix after a name leaves
    // the name's slot current.
    if (st->gotName && st->token == TOKEN_NONE)
        st->slotIndex ^= 1;
    return result;
}

// After "::", the name before it qualifies the one after it, which is read
// here, so that the statement knows "A::B::f" whole.  "::f" and a name
// after a keyword qualify nothing.
static int takeQualifiedName(ScanInfo *scan, StatementInfo *st)
{
    const char *current = st->slot[st->slotIndex].name;
    noteCplusplus(scan);
    if (!st->gotName || !isScopeName(current))
        return 1;
    // A chain goes on from the name it qualified last.
    int n = isQualifiedName(st) ? (int)strlen(st->qualified) : 0;
    if (n == 0) {
        n = (int)strlen(current);
        if (n > QUALIFIER_MAX)
            n = 0;
        memcpy(st->qualified, current, (size_t)n);
        st->qualifierLine[0].location = st->slot[st->slotIndex].location;
        st->qualifierLine[0].lineNumber = st->slot[st->slotIndex].lineNumber;
        st->qualifierNames = 1;
    }
    st->qualifierLength = 0;
    int c = nextNonWhite(scan);
    if (c == '~') {  // a destructor is tagged by its class's name
        st->tilde = 1;
        c = nextNonWhite(scan);
    }
    if (!isWordStart(c)) {
        cppUngetc(scan, c);
        return 1;
    }
    int result = readName(scan, st, c);
    const TagToken *slot = &st->slot[st->slotIndex];
    size_t length = strlen(slot->name);
    if (st->token == TOKEN_NAME && n > 0 && (size_t)n + 2 + length <= QUALIFIER_MAX &&
        st->qualifierNames < QUALIFIER_NAMES_MAX) {
        st->qualified[n] = ':';
        st->qualified[n + 1] = ':';
        memcpy(st->qualified + n + 2, slot->name, length + 1);
        st->qualifierLength = n;
        st->qualifiedSlot = st->slotIndex;
        st->qualifierLine[st->qualifierNames].location = slot->location;
        st->qualifierLine[st->qualifierNames].lineNumber = slot->lineNumber;
        st->qualifierNames++;
    }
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
            c = cppGetc(scan);
            if (c == ':') {
                // "Table::Size": the last name is the one declared.
                st->token = TOKEN_NONE;
                if (st->qualifiedNames != st->names) {
                    // The first name of a chain, just reported: does a
                    // type keyword or a type's name stand before it?
                    const char *before = st->slot[st->slotIndex ^ 1].name;
                    st->typedQualified =
                        (st->prev2Token == TOKEN_KEYWORD && st->typeKeyword == st->names - 1) ||
                        (st->prev2Token == TOKEN_NAME && st->gotName && before[0] != '\0' &&
                         !isMacroName(before) && !isKeyword(before));
                }
                st->qualifiedNames = st->names + 1;
                if (scopesWanted())
                    result = takeQualifiedName(scan, st);
                break;
            }
            cppUngetc(scan, c);
            if (isTypeHead(st->declaration)) {
                // A base list or an enum's underlying type never names
                // what is declared.
                do {
                    cppSkipPlain(scan, BaseListPlain);
                    c = cppGetc(scan);
                } while (c != '{' && c != ';' && c != -1);
                cppUngetc(scan, c);
            } else {
                st->token = TOKEN_NONE;
            }
            break;
        case '(':
            result = analyzeParens(scan, st, level);
            break;
        case '~':
            st->tilde = 1;
            st->token = TOKEN_NONE;
            break;
        case '[':
            result = skipToMatch(scan, "[]");
            st->token = TOKEN_NONE;
            break;
        case '<':
            // Template arguments after a name: "Box<int> b;", "struct
            // IsPtr<char*> {", "basic_string <_CharT>::".  Only blanks
            // stood between the two when the token is still the name's or
            // none at all.
            if (st->token == TOKEN_NAME ||
                (st->token == TOKEN_NONE && st->prevToken == TOKEN_NAME))
                result = skipAngles(scan);
            st->token = TOKEN_NONE;
            break;
        case '=':
            // "using Name = type;" declares a type.
            if (st->declaration == DECL_USING)
                st->storage = STORAGE_TYPEDEF;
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
                result = readName(scan, st, c);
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
