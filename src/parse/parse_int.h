// src/parse/parse_int.h: the statement record, the token reader and the
// helpers that the files of the analysis share.
#ifndef RIVOR_PARSE_INT_H
#define RIVOR_PARSE_INT_H

#include <string.h>

#include "input/input.h"
#include "options/options.h"
#include "output/output.h"

// Longest qualified scope name, and longest "A::B::name" of a declarator;
// longer ones give no scope.
enum { SCOPE_NAME_MAX = 1024, QUALIFIER_MAX = 512 };
// Names in one "A::B::f" chain at the most; a longer one qualifies nothing,
// as one of more than QUALIFIER_MAX bytes.
enum { QUALIFIER_NAMES_MAX = 16 };
// Named scopes of a file remembered for their kind; a power of two.
enum { KNOWN_SCOPES = 1024 };

// Values 0 to 2 double as the TagScope of a tag.
enum StorageClass {
    STORAGE_NONE = 0,
    STORAGE_STATIC = 1,
    STORAGE_EXTERN = 2,
    STORAGE_TYPEDEF = 3
};

enum DeclarationType {
    DECL_NONE = 0,
    DECL_CLASS = 1,
    DECL_ENUM = 2,
    DECL_STRUCT = 3,
    DECL_UNION = 4,
    DECL_EXTERN_BLOCK = 5,  // extern "C" { ... }
    DECL_NAMESPACE = 6,     // a namespace head, alias or using-directive
    DECL_USING = 7          // a using-declaration or alias declaration
};

enum TokenType {
    TOKEN_ARGS = 0,        // a function declarator's parameter list
    TOKEN_BRACE_OPEN = 1,  // a '{' whose block has been handled
    TOKEN_COMMA = 2,
    TOKEN_NONE = 3,        // nothing significant; never reported
    TOKEN_ENUM_END = 4,    // the '}' closing an enum body
    TOKEN_END = 5,         // end of input, or the '}' closing this level
    TOKEN_NAME = 6,
    TOKEN_SEMICOLON = 7,
    TOKEN_KEYWORD = 8
};

struct StatementInfo {
    StorageClass storage;
    DeclarationType declaration;
    TokenType token;       // type of the token read last
    TokenType prevToken;   // the one reported before it
    TokenType prev2Token;  // and the one before that
    TokenType prev3Token;  // and the one before that: "int x MACRO(" has a type
    int funcPointer;  // the "(*name)" form was seen
    int gotName;      // the current slot holds this statement's last name
    int inEnumBody;   // between the braces of an enum
    // For "int count_ GUARDED_BY(mu);": whether the name that the current
    // one pushed out of the slots was a macro's ("EXTERN u8 INIT(x, 0);"),
    // the names read, the last one read after "::", the last type keyword
    // read ("int"), whether a type stands before the last qualified name
    // ("int D::s GUARDED_BY(mu) = 0;" defines s), and whether a macro call
    // after the declarator has been passed over.  The words are counted
    // in names.
    int lostMacroName;
    int names;
    int qualifiedNames;
    int typeKeyword;
    int typedQualified;
    int annotated;
    int scopedEnum;  // "enum class" or "enum struct"
    int tilde;       // a '~' stood before a name: a destructor's
    int slotIndex;    // 0 or 1: the current name slot
    TagToken slot[2];
    // Read only while scopes are followed (-X, -i+q):
    long argsStart;       // file offsets of the last parameter list's '('
    long argsEnd;         // and of the byte after its ')'; 0: none
    int qualifierLength;  // "A::B" of a name read as "A::B::f"; 0: none
    int qualifiedSlot;    // the slot that holds f
    int qualifierNames;   // names of qualified: 3 for "A::B::f"
    // The line of each of them, its start offset and number: a chain may
    // go on over several lines, and "namespace a::b {" tags each name.
    struct {
        long location;
        long lineNumber;
    } qualifierLine[QUALIFIER_NAMES_MAX];
    char qualified[QUALIFIER_MAX + 1];  // "A::B::f"
};

// Bodies nested deeper than this are skipped like any other brace block,
// so that a hostile file cannot exhaust the stack.
enum { MAX_NESTED_BODIES = 1000 };

// ---- where the analysis is (scope.cpp) ---------------------------------

// One level of the bodies around the statement being read: a struct,
// union, class, namespace or extern "C" body, or an enum body.
struct ScopeLevel {
    ScopeKind kind;    // of the named scope that holds what is declared here
    int nameStart;     // its name: ScopeStack.name from nameStart to nameEnd,
    int nameEnd;       // qualified in C++, its own in C
    TagAccess access;  // in a class, struct or union body, the access in force
    DeclarationType body;  // what opened it
    int record;        // a struct, union or class body: its variables are members
    int pending;       // an unnamed body that a typedef may name later: its
                       // tags wait until then
    int scopedEnum;    // an enum body of "enum class": its values are not
                       // named through the scope around it
    int nested;        // its name holds a "::"
    int fileLocal;     // what is declared here is file-local: the body of a
                       // type defined in a source file, an unnamed
                       // namespace, or a body inside one of them
};

// A tag decided inside an unnamed body that waits for the body's name.
struct PendingTag {
    TagToken token;
    TagType type;
    ScopeKind tagKind;  // of a type tag
    TagScope scope;
    int repeated;
    TagAccess access;
    char *signature;  // heap copy, or null
};

// The named bodies around the statement; one per scanned file, while
// scopes are followed.
struct ScopeStack {
    int depth;            // levels[depth] is where the statement stands
    int cplusplus;        // the file reads as C++: members get their access
    int localTypes;       // the file is no header: its types are file-local
    ScopeKind pendingKind;  // an unnamed body's keyword, while its tags wait
    ScopeLevel around;      // the level that holds that body
    int pendingLevel;       // the block level whose statement may name it; -1
    PendingTag *pendingTags;  // heap array of pendingMax; pendingCount used
    int pendingCount;
    int pendingMax;
    char name[SCOPE_NAME_MAX + 1];  // the names of the levels
    ScopeLevel levels[MAX_NESTED_BODIES + 2];
    // The named scopes of the file so far, by a hash of their qualified
    // names, so that "void A::f() {" tells whether A is a namespace.
    unsigned known[KNOWN_SCOPES];
    unsigned char knownKind[KNOWN_SCOPES];  // a ScopeKind; SK_NONE: free
    unsigned char knownLocal[KNOWN_SCOPES];  // its body is file-local
    int knownCount;
};

// Where the analysis of one file puts its tags; the scan's owner record.
struct ParseTarget {
    TagSink *sink;
    TagOrigin origin;
    TagScope defaultScope;  // of macros, type tags, enumerated values, typedefs
    int noteLines;     // the writer wants to know of repeated lines
    ScopeStack *where;  // null unless scopes are followed
};

// 1 when the run writes what needs the scopes: -X, -i+q, or members,
// which are told from a mere mention of a type by the scopes' record.
inline int scopesWanted(void)
{
    return Option.extended || Option.include.qualified || Option.include.members;
}
// The scope record of the scan, or null.
inline ScopeStack *whereOf(const ScanInfo *scan)
{
    return ((const ParseTarget *)scan->owner)->where;
}
// The file shows C++ (a template, a qualifier, a using): its scopes are
// qualified and its record bodies have access labels from here on.
inline void noteCplusplus(const ScanInfo *scan)
{
    ScopeStack *where = whereOf(scan);
    if (where != NULL)
        where->cplusplus = 1;
}
// A scope is named by words and "::": an operator's name ("operator,")
// qualifies nothing and names no scope.
inline int isScopeName(const char *name)
{
    if (*name == '\0')
        return 0;
    for (; *name != '\0'; name++)
        if (!isWordChar((unsigned char)*name) && *name != ':')
            return 0;
    return 1;
}
// A new scope record for the file name (its extension tells C++), at file
// level, isHeader telling whether its types are global; a shortage of
// memory ends the program.
ScopeStack *scopeCreate(const char *fileName, int isHeader);
// Free the record and the tags it still holds.
void scopeFree(ScopeStack *where);
// Open the level of a body opened by the statement st at block level
// level: named by st's current slot when named is set.
void scopeEnter(ScopeStack *where, const StatementInfo *st, int named, int level);
// An access label, "public:", in the body being read.
void scopeSetAccess(ScopeStack *where, TagAccess access);
// The scope of what is declared at levels[depth] into fields.
void scopeFill(const ScopeStack *where, int depth, TagFields *fields);
// What a body opened by body is, as a scope: SK_NONE for none.
ScopeKind kindOfBody(DeclarationType body);
// What the file has opened as the scope named by n bytes at name, or
// SK_NONE when it has opened none of that name; with local, whether what
// that body declares is file-local goes there.
ScopeKind knownScopeKind(const ScopeStack *where, const char *name, size_t n, int *local = NULL);
// 1 when the name in st's current slot was read as "A::B::name".
int isQualifiedName(const StatementInfo *st);

// Scan from block level `level`, a body opened by the DeclarationType
// `body` (DECL_NONE at file level); 1 when the level ended normally, 0 when
// the scan failed.
int createTags(ScanInfo *scan, int level, DeclarationType body);
// token.cpp: the token switch.
// Put the record into its state at the start of a statement.
void initStatement(StatementInfo *st);
// Read one significant token of the statement; 0 on failure.
int nextToken(ScanInfo *scan, StatementInfo *st, int level);

// lexer.cpp: white space, words and the keyword table.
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
    KeywordEffect effect;
    int value;  // the DeclarationType or StorageClass it sets
};

// The next character that is not white space.
int nextNonWhite(ScanInfo *scan);
// The same, *lineStart set when a line feed stands right before it.
int nextNonWhiteAt(ScanInfo *scan, int *lineStart);
// 1 when name is on the -I list.
int isIgnored(const char *name);
// The keywords that begin with word's first letters, or null when none do.
const Keyword *keywordsFor(const char *word);
// The keyword table's entry for word, or null.  In line, as it is asked
// of most words.
inline const Keyword *findKeyword(const char *word)
{
    const Keyword *k = keywordsFor(word);
    for (; k != NULL && k->word != NULL; k++)
        if (k->word[1] == word[1] && strcmp(word, k->word) == 0)
            return k;
    return NULL;
}
// 1 when word is in the keyword table.
inline int isKeyword(const char *word)
{
    const Keyword *k = findKeyword(word);
    // "final" is a name everywhere but after a class's name, "template"
    // everywhere but before a parameter list.
    return k != NULL && k->effect != VIRT_SPECIFIER && k->effect != TEMPLATE;
}

// The word readers are run for every word of the input: inline.
// The stream never delivers '\r', '\v' or '\f', but the test is the C
// locale's all the same.
inline int isWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Read a word whose first character is c into name.  Of a word longer than
// TAG_NAME_MAX the rest is read and dropped, so that it never stands as a
// word of its own.  Returns the character after the word, which is pushed
// back.  With at, the line where the word starts goes there, c being the
// character delivered last: the word may go on past a line splice, and the
// character after it may be a literal or a comment that the stream reads
// whole, to a later line ("n\"a\\\n\";").
inline int readWord(ScanInfo *scan, int c, char *name, TagToken *at = NULL)
{
    if (at != NULL)
        cppTakePosition(scan, at);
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
// The same, into a token with its line.
inline int readWord(ScanInfo *scan, int c, TagToken *token)
{
    return readWord(scan, c, token->name, token);
}

// A word as macros are named: capital letters, digits and '_', with at
// least one letter.
inline int isMacroName(const char *s)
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

// A word that can stand before a literal's opening quote.
inline int isPrefixWord(const char *word)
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
inline int isLiteralPrefix(const char *word, int after)
{
    return (after == CPP_STRING || after == CPP_CHAR) && isPrefixWord(word);
}

// The head of a type that may have a body: "class", "struct", "union",
// "enum".
inline int isTypeHead(DeclarationType declaration)
{
    return declaration == DECL_CLASS || declaration == DECL_STRUCT ||
           declaration == DECL_UNION || declaration == DECL_ENUM;
}

// skip.cpp: the skippers of bracketed groups.  Each returns 0 when the
// input ends inside the group.
// Skip to the character that closes pair[0], which has been read.
int skipToMatch(ScanInfo *scan, const char *pair);
// Skip a template parameter or argument list, its '<' read.
int skipAngles(ScanInfo *scan);
// Skip the parenthesised group that may follow an annotation word.
int skipGroupIfAny(ScanInfo *scan);
// Skip an initializer after '=', and set the token that ends it.
int skipInitializer(ScanInfo *scan, StatementInfo *st);
// Skip a constructor's member initializers up to its body.
int skipMemberInitializers(ScanInfo *scan);
// Skip a trailing return type after "->".
int skipTrailingReturn(ScanInfo *scan);

// declarator.cpp: words and groups that shape the declarator.
// Classify the word just read into the current slot.
int analyzeIdentifier(ScanInfo *scan, StatementInfo *st);
// A parenthesised group, its '(' read, and what follows it.
int analyzeParens(ScanInfo *scan, StatementInfo *st, int level);

#endif
