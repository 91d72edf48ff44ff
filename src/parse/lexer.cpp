// src/parse/lexer.cpp: the lexer's words.  White space, words and literal
// prefixes are read here, and the keyword table tells what a word does to
// the statement.
#include "parse/parse_int.h"

#include <string.h>

#include "input/input.h"
#include "options/options.h"

int nextNonWhite(ScanInfo *scan)
{
    int c;
    do
        c = cppGetc(scan);
    while (isWhite(c));
    return c;
}

// The first character that is not white space, and whether a line feed
// stands right before it (it begins a line).
int nextNonWhiteAt(ScanInfo *scan, int *lineStart)
{
    int c, prev = 0;
    while (isWhite(c = cppGetc(scan)))
        prev = c;
    *lineStart = prev == '\n';
    return c;
}

int isIgnored(const char *name)
{
    for (unsigned i = 0; i < Option.ignore.count; i++)
        if (strcmp(name, Option.ignore.list[i]) == 0)
            return 1;
    return 0;
}

// The keywords, grouped by first letter so that a word whose first letter
// begins none costs one test.
// Words of the implementation's namespace are many in C; those that are
// keywords are told by their third character ("__a...", "__d...",
// "__t...") or their second ("_A...", "_B...").
// Each list ends with an empty entry.
static const Keyword Keywords__a[] = {
    { "__attribute__", ANNOTATION, 0 }, { "__attribute", ANNOTATION, 0 },
    { "__asm__", ANNOTATION, 0 }, { "__asm", ANNOTATION, 0 }, {},
};
static const Keyword Keywords__d[] = { { "__declspec", ANNOTATION, 0 }, {} };
static const Keyword Keywords__t[] = {
    { "__typeof__", TYPE_OF, 0 }, { "__typeof", TYPE_OF, 0 }, {},
};
static const Keyword Keywords_A[] = { { "_Alignas", ANNOTATION, 0 }, {} };
static const Keyword Keywords_B[] = { { "_Bool", SET_DECL, DECL_NONE }, {} };
static const Keyword KeywordsA[] = {
    { "alignas", ANNOTATION, 0 }, { "asm", ANNOTATION, 0 }, { "auto", SET_DECL, DECL_NONE },
    {},
};
static const Keyword KeywordsB[] = { { "bool", SET_DECL, DECL_NONE }, {} };
static const Keyword KeywordsC[] = {
    { "class", SET_DECL, DECL_CLASS }, { "const", QUALIFIER, 0 },
    { "char", SET_DECL, DECL_NONE }, { "constexpr", QUALIFIER, 0 },
    { "consteval", QUALIFIER, 0 }, { "constinit", QUALIFIER, 0 },
    { "char8_t", SET_DECL, DECL_NONE }, { "char16_t", SET_DECL, DECL_NONE },
    { "char32_t", SET_DECL, DECL_NONE }, {},
};
static const Keyword KeywordsD[] = {
    { "double", SET_DECL, DECL_NONE }, { "decltype", TYPE_OF, 0 }, {},
};
static const Keyword KeywordsE[] = {
    { "enum", SET_DECL, DECL_ENUM }, { "extern", SET_STORAGE, STORAGE_EXTERN },
    { "explicit", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsF[] = {
    { "float", SET_DECL, DECL_NONE }, { "final", VIRT_SPECIFIER, 0 },
    { "friend", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsI[] = {
    { "int", SET_DECL, DECL_NONE }, { "inline", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsL[] = { { "long", SET_DECL, DECL_NONE }, {} };
static const Keyword KeywordsM[] = { { "mutable", QUALIFIER, 0 }, {} };
static const Keyword KeywordsN[] = { { "namespace", SET_DECL, DECL_NAMESPACE }, {} };
static const Keyword KeywordsO[] = {
    { "overload", QUALIFIER, 0 }, { "operator", OPERATOR, 0 }, {},
};
static const Keyword KeywordsP[] = {
    { "private", SET_STORAGE, STORAGE_STATIC }, { "public", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsS[] = {
    { "static", SET_STORAGE, STORAGE_STATIC }, { "struct", SET_DECL, DECL_STRUCT },
    { "short", SET_DECL, DECL_NONE }, { "signed", SET_DECL, DECL_NONE }, {},
};
static const Keyword KeywordsT[] = {
    { "typedef", SET_STORAGE, STORAGE_TYPEDEF }, { "template", TEMPLATE, 0 },
    { "typeof", TYPE_OF, 0 }, { "thread_local", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsU[] = {
    { "union", SET_DECL, DECL_UNION }, { "unsigned", SET_DECL, DECL_NONE },
    { "using", SET_DECL, DECL_USING }, {},
};
static const Keyword KeywordsV[] = {
    { "virtual", QUALIFIER, 0 }, { "void", SET_DECL, DECL_NONE },
    { "volatile", QUALIFIER, 0 }, {},
};
static const Keyword KeywordsW[] = { { "wchar_t", SET_DECL, DECL_NONE }, {} };

const Keyword *keywordsFor(const char *word)
{
    switch ((unsigned char)word[0]) {
    case '_':
        if (word[1] == 'A')
            return Keywords_A;
        if (word[1] == 'B')
            return Keywords_B;
        if (word[1] != '_')
            return NULL;
        switch (word[2]) {
        case 'a': return Keywords__a;
        case 'd': return Keywords__d;
        case 't': return Keywords__t;
        default: return NULL;
        }
    case 'a': return KeywordsA;
    case 'b': return KeywordsB;
    case 'c': return KeywordsC;
    case 'd': return KeywordsD;
    case 'e': return KeywordsE;
    case 'f': return KeywordsF;
    case 'i': return KeywordsI;
    case 'l': return KeywordsL;
    case 'm': return KeywordsM;
    case 'n': return KeywordsN;
    case 'o': return KeywordsO;
    case 'p': return KeywordsP;
    case 's': return KeywordsS;
    case 't': return KeywordsT;
    case 'u': return KeywordsU;
    case 'v': return KeywordsV;
    case 'w': return KeywordsW;
    default: return NULL;
    }
}

