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

// The first character that is not white space, and whether a line feed
// stands right before it (it begins a line).
static int nextNonWhiteAt(ScanInfo *scan, int *lineStart)
{
    int c, prev = 0;
    while (isWhite(c = cppGetc(scan)))
        prev = c;
    *lineStart = prev == '\n';
    return c;
}

// Read a word whose first character is c into name.  Of a word longer than
// TAG_NAME_MAX the rest is read and dropped, so that it never stands as a
// word of its own.  Returns the character after the word, which is pushed
// back.
static inline int readWord(ScanInfo *scan, int c, char *name)
{
    int n = 0;
    name[n++] = (char)c;
    for (;;) {
        n += cppTakeRun(scan, WordBytes, name + n, TAG_NAME_MAX - n);
        c = cppGetc(scan);
        if (!isWordChar(c))
            break;
        if (n == TAG_NAME_MAX) {
            while (isWordChar(c = cppGetc(scan)))
                ;
            break;
        }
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
static constexpr ByteClass InitializerPlain = plainBytes(";,([{}<>");
static constexpr ByteClass AnglePlain = plainBytes("<>()[];{}", 1);
static constexpr ByteClass BaseListPlain = plainBytes("{;");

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

// Skip the group whose '(', '[' or '{' was just read; 0 at end of input.
static int skipOpenedGroup(ScanInfo *scan, int open)
{
    return skipToMatch(scan, open == '(' ? "()" : open == '[' ? "[]" : "{}");
}

// Skip a template parameter or argument list, its '<' read.  Nested pairs
// count ("Map<K, Vec<V>>"), and a parenthesised or bracketed group goes
// whole, so that "Box<(A > B)>" ends at the right '>'.  A ';', '{' or '}',
// or a word at the start of a line, ends the list too and is pushed back: a
// '<' where C has none must not swallow the statements after it.  0 when
// the input ends inside a group.
static int skipAngles(ScanInfo *scan)
{
    int depth = 1;
    for (;;) {
        cppSkipPlain(scan, AnglePlain);
        int c = cppGetc(scan);
        switch (c) {
        case '\n':
            c = cppGetc(scan);
            cppUngetc(scan, c);
            if (isWordStart(c))
                return 1;
            break;
        case -1:
        case ';':
        case '{':
        case '}':
            cppUngetc(scan, c);
            return 1;
        case '<':
            depth++;
            break;
        case '>':
            if (--depth == 0)
                return 1;
            break;
        case '(':
        case '[':
            if (!skipOpenedGroup(scan, c))
                return 0;
            break;
        default:
            break;
        }
    }
}

// The parenthesised group that may follow an annotation word
// ("__attribute__((packed))", "alignas(8)"); 0 at end of input inside it.
static int skipGroupIfAny(ScanInfo *scan)
{
    int c = nextNonWhite(scan);
    if (c == '(')
        return skipToMatch(scan, "()");
    cppUngetc(scan, c);
    return 1;
}

static int isIgnored(const char *name)
{
    for (unsigned i = 0; i < Option.ignore.count; i++)
        if (strcmp(name, Option.ignore.list[i]) == 0)
            return 1;
    return 0;
}

enum KeywordEffect {
    SET_DECL,        // declaration = value
    SET_STORAGE,     // storage = value
    QUALIFIER,       // no effect; the word is passed over
    ANNOTATION,      // passed over with the parenthesised group after it
    TYPE_OF,         // a type given by the group after it: "decltype(x)"
    TEMPLATE,        // passed over with the parameter list after it
    OPERATOR,        // names an operator function, which gets no tag
    VIRT_SPECIFIER   // "final": passed over after a class's name, else a name
};

struct Keyword {
    const char *word;
    int effect;  // a KeywordEffect
    int value;
};

// The keywords, grouped by first letter so that a word whose first letter
// begins none costs one test.
// Words of the implementation's namespace are many in C; those that are
// keywords are told by their third character ("__a...", "__d...",
// "__t...") or their second ("_A...", "_B...").
static const Keyword Keywords__a[] = {
    { "__attribute__", ANNOTATION, 0 }, { "__attribute", ANNOTATION, 0 },
    { "__asm__", ANNOTATION, 0 }, { "__asm", ANNOTATION, 0 }, { NULL, 0, 0 },
};
static const Keyword Keywords__d[] = { { "__declspec", ANNOTATION, 0 }, { NULL, 0, 0 } };
static const Keyword Keywords__t[] = {
    { "__typeof__", TYPE_OF, 0 }, { "__typeof", TYPE_OF, 0 }, { NULL, 0, 0 },
};
static const Keyword Keywords_A[] = { { "_Alignas", ANNOTATION, 0 }, { NULL, 0, 0 } };
static const Keyword Keywords_B[] = { { "_Bool", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsA[] = {
    { "alignas", ANNOTATION, 0 }, { "asm", ANNOTATION, 0 }, { "auto", SET_DECL, DECL_NONE },
    { NULL, 0, 0 },
};
static const Keyword KeywordsB[] = { { "bool", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsC[] = {
    { "class", SET_DECL, DECL_CLASS }, { "const", QUALIFIER, 0 },
    { "char", SET_DECL, DECL_NONE }, { "constexpr", QUALIFIER, 0 },
    { "consteval", QUALIFIER, 0 }, { "constinit", QUALIFIER, 0 },
    { "char8_t", SET_DECL, DECL_NONE }, { "char16_t", SET_DECL, DECL_NONE },
    { "char32_t", SET_DECL, DECL_NONE }, { NULL, 0, 0 },
};
static const Keyword KeywordsD[] = {
    { "double", SET_DECL, DECL_NONE }, { "decltype", TYPE_OF, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsE[] = {
    { "enum", SET_DECL, DECL_ENUM }, { "extern", SET_STORAGE, STORAGE_EXTERN },
    { "explicit", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsF[] = {
    { "float", SET_DECL, DECL_NONE }, { "final", VIRT_SPECIFIER, 0 },
    { "friend", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsI[] = {
    { "int", SET_DECL, DECL_NONE }, { "inline", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsL[] = { { "long", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };
static const Keyword KeywordsM[] = { { "mutable", QUALIFIER, 0 }, { NULL, 0, 0 } };
static const Keyword KeywordsN[] = { { "namespace", SET_DECL, DECL_NAMESPACE }, { NULL, 0, 0 } };
static const Keyword KeywordsO[] = {
    { "overload", QUALIFIER, 0 }, { "operator", OPERATOR, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsP[] = {
    { "private", SET_STORAGE, STORAGE_STATIC }, { "public", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsS[] = {
    { "static", SET_STORAGE, STORAGE_STATIC }, { "struct", SET_DECL, DECL_STRUCT },
    { "short", SET_DECL, DECL_NONE }, { "signed", SET_DECL, DECL_NONE }, { NULL, 0, 0 },
};
static const Keyword KeywordsT[] = {
    { "typedef", SET_STORAGE, STORAGE_TYPEDEF }, { "template", TEMPLATE, 0 },
    { "typeof", TYPE_OF, 0 }, { "thread_local", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsU[] = {
    { "union", SET_DECL, DECL_UNION }, { "unsigned", SET_DECL, DECL_NONE },
    { "using", SET_DECL, DECL_USING }, { NULL, 0, 0 },
};
static const Keyword KeywordsV[] = {
    { "virtual", QUALIFIER, 0 }, { "void", SET_DECL, DECL_NONE },
    { "volatile", QUALIFIER, 0 }, { NULL, 0, 0 },
};
static const Keyword KeywordsW[] = { { "wchar_t", SET_DECL, DECL_NONE }, { NULL, 0, 0 } };

static const Keyword *keywordsFor(const char *word)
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

static const Keyword *findKeyword(const char *word)
{
    const Keyword *k = keywordsFor(word);
    for (; k != NULL && k->word != NULL; k++)
        if (k->word[1] == word[1] && strcmp(word, k->word) == 0)
            return k;
    return NULL;
}

int isKeyword(const char *word)
{
    const Keyword *k = findKeyword(word);
    // "final" is a name everywhere but after a class's name, "template"
    // everywhere but before a parameter list.
    return k != NULL && k->effect != VIRT_SPECIFIER && k->effect != TEMPLATE;
}

// The head of a type that may have a body: "class", "struct", "union",
// "enum".
static int isTypeHead(int declaration)
{
    return declaration == DECL_CLASS || declaration == DECL_STRUCT ||
           declaration == DECL_UNION || declaration == DECL_ENUM;
}

// The characters an operator's symbol is made of.
static int isOperatorChar(int c)
{
    return c != -1 && strchr("+-*/%^&|~!=<>,[]", c) != NULL;
}

// Read the symbol of an operator function after the word operator, up to
// the '(' of its parameter list, and append it to name, which holds
// "operator": "operator==", "operator()", "operator[]".  An operator named
// by a word ("operator new", "operator bool", a literal suffix) gets no
// name: name is emptied.
static void readOperatorSymbol(ScanInfo *scan, char *name)
{
    int n = (int)strlen(name);
    int c = nextNonWhite(scan);
    if (c == '(') {
        // "operator()": the first pair is the symbol.
        c = nextNonWhite(scan);
        if (c != ')') {
            cppUngetc(scan, c);
            name[0] = '\0';
            return;
        }
        name[n++] = '(';
        name[n++] = ')';
        c = nextNonWhite(scan);
    } else if (!isOperatorChar(c)) {
        n = 0;
    }
    while (n > 0 && n < TAG_NAME_MAX && isOperatorChar(c)) {
        name[n++] = (char)c;
        c = cppGetc(scan);
    }
    name[n] = '\0';
    while (c != '(' && c != ';' && c != '{' && c != '}' && c != -1)
        c = cppGetc(scan);
    cppUngetc(scan, c);
}

// A word of the implementation's own namespace: "__x" or "_X".
static int isReservedWord(const char *s)
{
    return s[0] == '_' && (s[1] == '_' || (s[1] >= 'A' && s[1] <= 'Z'));
}

// A type named as the implementation names its types: '_', a capital, and
// small letters somewhere ("_Tp", "_Lock_policy"; "_PAGE_IE" is none).
static int isReservedTypeName(const char *s)
{
    if (s[0] != '_' || s[1] < 'A' || s[1] > 'Z')
        return 0;
    for (s += 2; *s != '\0'; s++)
        if (*s >= 'a' && *s <= 'z')
            return 1;
    return 0;
}

// Classify the word just read into the current slot; 0 when the input ends
// inside a group that belongs to the word.
static int analyzeIdentifier(ScanInfo *scan, StatementInfo *st)
{
    TagToken *slot = &st->slot[st->slotIndex];
    const char *name = slot->name;

    st->token = TOKEN_KEYWORD;
    if (Option.ignore.count > 0 && isIgnored(name)) {
        st->token = TOKEN_NONE;
        slot->name[0] = '\0';
        return 1;
    }
    // Right after a type's body, a word of the implementation's own
    // namespace ("__x", "_X") annotates the type ("} __packed;"); it
    // declares nothing, unless it is the last word of a typedef
    // ("} __siginfo_t;") or an array follows ("} __actions[] = {").
    if (isReservedWord(name) && isTypeHead(st->declaration) && !st->inEnumBody &&
        (st->prevToken == TOKEN_BRACE_OPEN || st->prevToken == TOKEN_ENUM_END)) {
        cppTakePosition(scan, slot);
        int c = nextNonWhite(scan);
        cppUngetc(scan, c);
        if (c == '[' || (st->storage == STORAGE_TYPEDEF && (c == ';' || c == ','))) {
            st->token = TOKEN_NAME;
            st->gotName = 1;
            return 1;
        }
        st->token = TOKEN_NONE;
        return skipGroupIfAny(scan);
    }
    // After a declarator, a word of the implementation's own namespace
    // that ends it, or that another annotation follows, annotates it
    // ("int x __read_mostly;", "x __initconst __maybe_unused = {").  In a
    // typedef the last word is the name, and so it is after a type named
    // as the implementation names its types ("const _Policy __policy = 1;").
    if (isReservedWord(name) && st->gotName && st->prevToken == TOKEN_NAME &&
        st->storage != STORAGE_TYPEDEF && !isReservedTypeName(st->slot[st->slotIndex ^ 1].name)) {
        int c = nextNonWhite(scan);
        cppUngetc(scan, c);
        if (c == ';' || c == ',' || c == '=' || c == '_' || (c >= 'A' && c <= 'Z')) {
            st->token = TOKEN_NONE;
            return 1;
        }
    }
    const Keyword *k = findKeyword(name);
    if (k != NULL) {
        switch (k->effect) {
        case SET_DECL:
            // "enum class E" and "enum struct E" declare an enum; in
            // "struct class" the word is C's tag name.
            if (st->declaration == DECL_ENUM && (k->value == DECL_CLASS || k->value == DECL_STRUCT))
                return 1;
            if (k->value == DECL_CLASS &&
                (st->declaration == DECL_STRUCT || st->declaration == DECL_UNION))
                break;
            st->declaration = k->value;
            return 1;
        case SET_STORAGE:
            st->storage = k->value;
            return 1;
        case QUALIFIER:
            st->token = TOKEN_NONE;
            return 1;
        case ANNOTATION:
            st->token = TOKEN_NONE;
            return skipGroupIfAny(scan);
        case TYPE_OF:
            st->declaration = DECL_NONE;
            return skipGroupIfAny(scan);
        case TEMPLATE: {
            // Without a parameter list the word is a name in C.
            int c = nextNonWhite(scan);
            if (c == '<') {
                st->token = TOKEN_NONE;
                return skipAngles(scan);
            }
            cppUngetc(scan, c);
            break;
        }
        case OPERATOR:
            // The name is the word with the symbol; an empty name
            // completes the declarator but makes no tag.
            st->token = TOKEN_NAME;
            st->gotName = 1;
            cppTakePosition(scan, slot);
            readOperatorSymbol(scan, slot->name);
            return 1;
        case VIRT_SPECIFIER:
            if (st->gotName && isTypeHead(st->declaration)) {
                st->token = TOKEN_NONE;
                return 1;
            }
            break;
        default:
            break;
        }
    }
    st->token = TOKEN_NAME;
    st->gotName = 1;
    cppTakePosition(scan, slot);
    return 1;
}

static int skipInitializer(ScanInfo *scan, StatementInfo *st);

// What analyzeParens makes of what follows a parameter list.
enum ParenResult {
    PAREN_ARGS,       // a function declarator is complete
    PAREN_NONE,       // nothing significant
    PAREN_SET,        // the token is set: a new statement has begun, or
                      // an initializer has been skipped
    PAREN_AGAIN,      // the slot holds a new name, whose '(' has been read
    PAREN_FAILED      // the input ended inside a group
};

// What a parenthesised group after a name looks like from its first words.
enum GroupShape {
    GROUP_PARAMS,  // a parameter list: "(int n)", "(void)", "()", "(size_t n)"
    GROUP_NAMES,   // names and commas: old-style parameters, or macro arguments
    GROUP_VALUES,  // a number, a literal, an expression: "(a, 4)", "(p->lock)"
    GROUP_NESTED,  // "((int a))", the parameters of a PROTO macro
    GROUP_WORDS    // words and stars only: "(size_t n)", or a declarator
                   // with a calling convention, "(APIENTRYP PFNPROC)"
};

// A character that begins a value but never a parameter declaration.
static int beginsValue(int c)
{
    return isDigit(c) || c == '&' || c == '-' || c == '+' || c == '!' || c == '~' ||
           c == CPP_STRING || c == CPP_CHAR;
}

// The shape of a group whose first word, a name that is no keyword, has
// been read.  For names and commas, or words and stars, to the end the ')'
// is read and *closed set, and *last receives the last word with its
// position; otherwise the group is read no further than needed.  A keyword
// or a declarator after a later comma makes a parameter list of unnamed
// parameters ("(_Iter, _Iter, const _Tp&)"); a later number, literal or
// operator makes a macro's arguments ("(a, 4)").  A lone keyword is taken
// for a name: old-style parameters may be called "class".
static int nameListShape(ScanInfo *scan, int *closed, TagToken *last)
{
    char word[TAG_NAME_MAX + 1];
    int c = nextNonWhite(scan);
    if (isWordStart(c) || c == '*') {
        for (;;) {
            if (c == ')') {
                *closed = 1;
                return GROUP_WORDS;
            }
            if (isWordStart(c)) {
                readWord(scan, c, last->name);
                cppTakePosition(scan, last);
            } else if (c != '*') {
                cppUngetc(scan, c);
                return GROUP_PARAMS;
            }
            c = nextNonWhite(scan);
        }
    }
    for (;;) {
        if (c == ')') {
            *closed = 1;
            return GROUP_NAMES;
        }
        if (c == '.') {
            // "(Ts... args)" is a pack; "(p.lock)" an expression.
            c = cppGetc(scan);
            cppUngetc(scan, c);
            return c == '.' ? GROUP_PARAMS : GROUP_VALUES;
        }
        if (c != ',') {
            cppUngetc(scan, c);
            return c == '-' || c == '(' ? GROUP_VALUES : GROUP_PARAMS;
        }
        c = nextNonWhite(scan);
        if (!isWordStart(c)) {
            cppUngetc(scan, c);
            return GROUP_VALUES;
        }
        readWord(scan, c, word);
        c = nextNonWhite(scan);
        if (c != ',' && c != ')') {
            cppUngetc(scan, c);
            return isKeyword(word) || isWordStart(c) || c == '*' || c == '&' || c == ':' ||
                           c == '<' || c == '='
                       ? GROUP_PARAMS
                       : GROUP_VALUES;
        }
    }
}

// A word as macros are named: capital letters, digits and '_', with at
// least one letter.
static int isMacroName(const char *s)
{
    int letters = 0;
    for (; *s != '\0'; s++) {
        if (*s >= 'A' && *s <= 'Z')
            letters = 1;
        else if (!(*s >= '0' && *s <= '9') && *s != '_')
            return 0;
    }
    return letters;
}

// A word that may be an annotation macro: a macro's name, or one of the
// implementation's own namespace.
static int isAnnotationWord(const char *s)
{
    return s[0] == '_' || isMacroName(s);
}

// Drop the name of an annotation macro call ("__aligned(8)",
// "DEPRECATED("text")"): the name before it becomes current again, or the
// statement has no name yet.
static void dropAnnotation(StatementInfo *st)
{
    const TagToken *other = &st->slot[st->slotIndex ^ 1];
    if (st->gotName && other->name[0] != '\0' && !isKeyword(other->name)) {
        st->slotIndex ^= 1;
    } else {
        st->slot[st->slotIndex].name[0] = '\0';
        st->gotName = 0;
    }
}

// The word w, read after a group and followed by the character c (not yet
// pushed back), begins a new statement: the group was a macro call
// standing as a statement of its own ("DEFINE_LOCK(a)" without ';').
static int restartStatement(ScanInfo *scan, StatementInfo *st, const TagToken *w, int c)
{
    cppUngetc(scan, c);
    initStatement(st);
    st->slot[0] = *w;
    if (!analyzeIdentifier(scan, st))
        return PAREN_FAILED;
    if (st->token == TOKEN_NAME && st->slot[0].name[0] != '\0') {
        st->slot[0].location = w->location;
        st->slot[0].lineNumber = w->lineNumber;
    }
    return PAREN_SET;
}

// A keyword that may begin an old-style parameter declaration: a type,
// "struct", "const".
static int beginsParameterType(const Keyword *k)
{
    if (k->effect == SET_DECL)
        return k->value == DECL_NONE || k->value == DECL_STRUCT || k->value == DECL_UNION ||
               k->value == DECL_ENUM;
    return k->effect == QUALIFIER && (strcmp(k->word, "const") == 0 ||
                                      strcmp(k->word, "volatile") == 0);
}

// Skip old-style parameter declarations, "int f(a) int a; {", w being the
// first word of the first one, read.  The declarations end where a '{', a
// '}' or anything but a word stands where the next one would begin; that
// character is pushed back.  What turns out to be no parameter declaration
// ends the skip: a declaration that begins with a keyword no parameter can
// have ("static") starts a new statement, and a group followed by '{'
// ("int f(int x) {") is the function defined, its name the last word before
// the group.
static int skipParameterDeclarations(ScanInfo *scan, StatementInfo *st, const TagToken *w)
{
    TagToken last = *w;
    for (;;) {
        int c = cppGetc(scan);
        if (isWordStart(c)) {
            readWord(scan, c, last.name);
            cppTakePosition(scan, &last);
            continue;
        }
        switch (c) {
        case '(':
            if (!skipToMatch(scan, "()")) {
                cppUngetc(scan, -1);
                return PAREN_ARGS;
            }
            c = nextNonWhite(scan);
            cppUngetc(scan, c);
            if (c == '{' && !isKeyword(last.name)) {
                st->slot[st->slotIndex] = last;
                return PAREN_ARGS;
            }
            break;
        case '{':
            if (!skipToMatch(scan, "{}")) {
                cppUngetc(scan, -1);
                return PAREN_ARGS;
            }
            break;
        case ';': {
            c = nextNonWhite(scan);
            if (!isWordStart(c)) {
                cppUngetc(scan, c);
                return PAREN_ARGS;
            }
            readWord(scan, c, last.name);
            cppTakePosition(scan, &last);
            const Keyword *k = findKeyword(last.name);
            if (k != NULL && !beginsParameterType(k))
                return restartStatement(scan, st, &last, nextNonWhite(scan));
            break;
        }
        case '}':
        case -1:
            cppUngetc(scan, c);
            return PAREN_ARGS;
        default:
            break;
        }
    }
}

// A constructor's member initializers after the ':' that follows its
// parameter list, up to the '{' of the body.  A '{' right after a name or a
// template's '>' is a member's braced initializer ("m_{2}"); after a ')'
// or '}' it opens the body.  The body's '{' (or a ';' or '}') is pushed
// back; 0 at end of input.
static int skipMemberInitializers(ScanInfo *scan)
{
    int last = ':';  // the last character that is not white space
    for (;;) {
        int c = cppGetc(scan);
        switch (c) {
        case -1:
            return 0;
        case ';':
        case '}':
            cppUngetc(scan, c);
            return 1;
        case '(':
            if (!skipToMatch(scan, "()"))
                return 0;
            last = ')';
            break;
        case '{':
            if (!isWordChar(last) && last != '>') {
                cppUngetc(scan, c);
                return 1;
            }
            if (!skipToMatch(scan, "{}"))
                return 0;
            last = '}';
            break;
        default:
            if (!isWhite(c))
                last = c;
            break;
        }
    }
}

// A trailing return type after "->", up to the '{', ';', '=' or '}' that
// follows it, which is pushed back; 0 when the input ends inside a group.
static int skipTrailingReturn(ScanInfo *scan)
{
    for (;;) {
        int c = cppGetc(scan);
        switch (c) {
        case '{':
        case ';':
        case '=':
        case '}':
        case -1:
            cppUngetc(scan, c);
            return 1;
        case '(':
        case '[':
            if (!skipOpenedGroup(scan, c))
                return 0;
            break;
        case '<':
            if (!skipAngles(scan))
                return 0;
            break;
        default:
            break;
        }
    }
}

// After "f(...) =": "= 0" (in a body: only members are pure), "= default"
// and "= delete" complete a function declarator, and are read; anything
// else is an initializer, and the group was a macro's arguments
// ("DEFINE_LSM(name) = { ... };"): it is skipped like any initializer, and
// the token that ends it is set.
static int skipPureOrInitializer(ScanInfo *scan, StatementInfo *st, int level)
{
    char word[TAG_NAME_MAX + 1];
    int c = nextNonWhite(scan);
    if (c == '0' && level > 0) {
        c = cppGetc(scan);
        cppUngetc(scan, c);
        if (!isWordChar(c))
            return PAREN_ARGS;
    } else if (c == '0') {
        cppUngetc(scan, c);
    } else if (isWordStart(c)) {
        readWord(scan, c, word);
        if (strcmp(word, "default") == 0 || strcmp(word, "delete") == 0)
            return PAREN_ARGS;
    } else {
        cppUngetc(scan, c);
    }
    return skipInitializer(scan, st) ? PAREN_SET : PAREN_FAILED;
}

// Words after a parameter list that leave the declarator open: C++
// qualifiers and exception specifications.
static const char *const DeclaratorSuffixes[] = {
    "const", "volatile", "noexcept", "override", "final", "throw", NULL,
};

static int isDeclaratorSuffix(const char *word, const Keyword *k)
{
    if (k != NULL && k->effect == ANNOTATION)
        return 1;
    for (const char *const *s = DeclaratorSuffixes; *s != NULL; s++)
        if (strcmp(word, *s) == 0)
            return 1;
    return Option.ignore.count > 0 && isIgnored(word);
}

// What follows the parameter list of a declarator, c being the first
// character after it that is not white space and lineStart telling whether
// it begins a line; names is set when the list held names only.  The
// declarator ends at '{', ';' or ',', which is pushed back, at "= 0",
// "= default" or "= delete", or at the ':' of member initializers, which
// are skipped.  On
// the way qualifiers, "&", a trailing return type, "[[...]]" and annotation
// words with or without a group ("__THROW", "__acquires(p->lock)") are
// passed over.  After a list of names, a type word begins old-style
// parameter declarations; any other keyword, or a word at the start of a
// line that no group follows, begins a new statement.
static int postParams(ScanInfo *scan, StatementInfo *st, int level, int c, int lineStart,
                      int names)
{
    for (;;) {
        switch (c) {
        case '{':
        case ';':
        case ',':
            cppUngetc(scan, c);
            return PAREN_ARGS;
        case '=':
            return skipPureOrInitializer(scan, st, level);
        case ':':
            return skipMemberInitializers(scan) ? PAREN_ARGS : PAREN_FAILED;
        case '&':
            c = nextNonWhiteAt(scan, &lineStart);
            continue;
        case '-':
            c = cppGetc(scan);
            if (c != '>') {
                cppUngetc(scan, c);
                return PAREN_NONE;
            }
            return skipTrailingReturn(scan) ? PAREN_ARGS : PAREN_FAILED;
        case '[':
            if (!skipToMatch(scan, "[]"))
                return PAREN_FAILED;
            c = nextNonWhiteAt(scan, &lineStart);
            continue;
        default:
            break;
        }
        if (!isWordStart(c)) {
            cppUngetc(scan, c);
            return PAREN_NONE;
        }
        TagToken w;
        readWord(scan, c, w.name);
        cppTakePosition(scan, &w);
        int nextStart;
        int n = nextNonWhiteAt(scan, &nextStart);
        const Keyword *k = findKeyword(w.name);
        if (isDeclaratorSuffix(w.name, k)) {
            // passed over, with its group: "noexcept(...)", "throw()"
        } else if (names && (k != NULL ? beginsParameterType(k) : isWordStart(n) || n == '*')) {
            cppUngetc(scan, n);
            return skipParameterDeclarations(scan, st, &w);
        } else if (n != '(' && (lineStart || k != NULL)) {
            return restartStatement(scan, st, &w, n);
        } else if (!isAnnotationWord(w.name) && isMacroName(st->slot[st->slotIndex].name) &&
                   (n == '(' || n == ';' || n == ',' || n == '=' || n == '[')) {
            // A macro made the type: "MACRO(args) name(params) {",
            // "typedef MACRO(args) name;".
            st->slot[st->slotIndex] = w;
            if (n == '(')
                return PAREN_AGAIN;
            cppUngetc(scan, n);
            st->token = TOKEN_NAME;
            return PAREN_SET;
        }
        if (n == '(') {
            if (!skipToMatch(scan, "()"))
                return PAREN_FAILED;
            c = nextNonWhiteAt(scan, &lineStart);
        } else {
            c = n;
            lineStart = nextStart;
        }
    }
}

// A parenthesised group, its '(' read, and what follows it, at block level
// level.  The token is set as the result says.
static int analyzeGroup(ScanInfo *scan, StatementInfo *st, int level)
{
    int c = nextNonWhite(scan);
    int shape = GROUP_PARAMS;
    if (c == '*') {
        c = nextNonWhite(scan);
        if (c != ',' && c != ')') {
            cppUngetc(scan, c);
            st->gotName = 0;
            st->funcPointer = 1;
            return PAREN_NONE;
        }
        // "(*, __multiplies)": an operator as a macro's argument.
        shape = GROUP_VALUES;
    }

    TagToken inner, last;
    int haveInner = 0;
    int closed = 0;  // the group's ')' has been read
    if (shape == GROUP_VALUES) {
        cppUngetc(scan, c);
    } else if (isWordStart(c)) {
        int after = readWord(scan, c, inner.name);
        cppTakePosition(scan, &inner);
        haveInner = !isLiteralPrefix(inner.name, after);
        last = inner;
        if (!haveInner)
            shape = GROUP_VALUES;  // the prefix of a literal: L"x"
        else if (!isKeyword(inner.name))
            shape = nameListShape(scan, &closed, &last);
    } else if (c == ')') {
        closed = 1;
    } else {
        // "int foo PROTO((int a));": the name before the macro word is the
        // one declared.
        if (c == '(') {
            shape = GROUP_NESTED;
            if (st->gotName && st->slot[st->slotIndex ^ 1].name[0] != '\0')
                st->slotIndex ^= 1;
        } else if (beginsValue(c)) {
            shape = GROUP_VALUES;
        }
        cppUngetc(scan, c);
    }
    if (!closed && !skipToMatch(scan, "()"))
        return PAREN_FAILED;

    // In the head of a namespace or a type ("class EXPORT(x) Box {") a
    // group is an annotation.
    if (st->gotName && (st->declaration == DECL_NAMESPACE ||
                        (isTypeHead(st->declaration) && st->prev2Token == TOKEN_KEYWORD))) {
        dropAnnotation(st);
        return PAREN_NONE;
    }

    int lineStart;
    int d = nextNonWhiteAt(scan, &lineStart);
    cppUngetc(scan, d);
    if (shape == GROUP_WORDS && d == '(') {
        // "(APIENTRYP PFNPROC)(int)": a declarator behind a calling
        // convention, like "(*name)".
        st->slot[st->slotIndex] = last;
        st->gotName = 1;
        st->funcPointer = 1;
        st->token = TOKEN_NAME;
        return PAREN_SET;
    }
    if (!st->gotName) {
        if (!haveInner)
            return PAREN_NONE;
        // "int (name)(void);" declares name.
        st->slot[st->slotIndex] = inner;
        st->gotName = 1;
        st->token = TOKEN_NAME;
        return PAREN_SET;
    }
    if (st->inEnumBody) {
        // A macro making an enumerated value: "P4_OPCODE(x) = 1,".
        return d == '{' || d == ';' || d == ',' ? PAREN_ARGS : PAREN_NONE;
    }
    if (d == '{' && (shape == GROUP_NAMES || shape == GROUP_VALUES) &&
        isMacroName(st->slot[st->slotIndex].name)) {
        // "TEST(Suite, Name) {": a macro makes the function head, whose
        // name is not written here; the body is a function body.
        st->slot[st->slotIndex].name[0] = '\0';
        return PAREN_ARGS;
    }
    if (shape == GROUP_VALUES) {
        // A macro call, not a parameter list.  Followed by a body or a ';'
        // it stands for a function head or a declaration of its own; after
        // a declarator or before a declaration it is an annotation.
        const TagToken *other = &st->slot[st->slotIndex ^ 1];
        if (d == '{' ||
            ((d == ';' || d == ',') && (other->name[0] == '\0' || isKeyword(other->name))))
            return PAREN_ARGS;
        dropAnnotation(st);
        return PAREN_NONE;
    }
    if (d == '{' || d == ';' || d == ',')
        return PAREN_ARGS;
    d = nextNonWhite(scan);
    return postParams(scan, st, level, d, lineStart, shape == GROUP_NAMES);
}

// A parenthesised group, its '(' read, and what follows it, at block level
// level; 0 when the input ends inside it.
static int analyzeParens(ScanInfo *scan, StatementInfo *st, int level)
{
    for (;;) {
        switch (analyzeGroup(scan, st, level)) {
        case PAREN_ARGS:
            st->token = TOKEN_ARGS;
            st->declaration = DECL_NONE;
            return 1;
        case PAREN_NONE:
            st->token = TOKEN_NONE;
            return 1;
        case PAREN_SET:
            return 1;
        case PAREN_AGAIN:
            break;
        default:
            return 0;
        }
    }
}

// An initializer after '=': up to the ',' or ';' that ends the declarator,
// or the '}' that ends an enum body.  0 at end of input.  A '<' with a name
// right behind it opens template arguments ("trait<_Tp, _Up>::value"),
// whose commas end nothing; "a < b" and "<<" are operators.  In the type
// of an alias declaration ("using Name = type;") no comma ends anything.
static int skipInitializer(ScanInfo *scan, StatementInfo *st)
{
    const int inEnum = st->inEnumBody;
    const int alias = st->declaration == DECL_USING;
    int angles = 0;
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
            if (angles > 0 || alias)
                break;
            st->token = TOKEN_COMMA;
            return 1;
        case '<':
            c = cppGetc(scan);
            if (isWordStart(c) || c == ':')
                angles++;
            if (c != '<')
                cppUngetc(scan, c);
            break;
        case '>':
            if (angles > 0)
                angles--;
            break;
        case '(':
        case '[':
        case '{':
            if (!skipOpenedGroup(scan, c))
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

// A '{': enter an enum body, analyse a struct, union, class, namespace or
// extern "C" body one level deeper, or skip any other block.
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
    case DECL_NAMESPACE:
        if (level + 1 <= MAX_NESTED_BODIES) {
            result = createTags(scan, level + 1, st->declaration);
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
            c = cppGetc(scan);
            if (c == ':') {
                // "Table::Size": the last name is the one declared.
                st->token = TOKEN_NONE;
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
                if (st->gotName)
                    st->slotIndex ^= 1;
                TagToken *slot = &st->slot[st->slotIndex];
                int after = readWord(scan, c, slot->name);
                if (isLiteralPrefix(slot->name, after)) {
                    // The prefix belongs to the literal after it, like an
                    // ignored word it leaves no name.
                    slot->name[0] = '\0';
                    st->token = TOKEN_NONE;
                } else if (Option.ignore.count == 0 && c != '_' &&
                           keywordsFor(slot->name) == NULL) {
                    // Most words begin with a letter that begins no
                    // keyword: a name, decided at once.
                    st->token = TOKEN_NAME;
                    st->gotName = 1;
                    cppTakePosition(scan, slot);
                    break;
                } else {
                    result = analyzeIdentifier(scan, st);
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
