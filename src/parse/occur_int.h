// src/parse/occur_int.h: the state of the occurrence search of one file,
// shared by its two rooms: the reading of the text (occur.cpp) and the
// telling of declarations from uses, by the brackets and statements the
// text goes through (locals.cpp).
#ifndef RIVOR_PARSE_OCCUR_INT_H
#define RIVOR_PARSE_OCCUR_INT_H

#include <stddef.h>

#include "parse/refs_int.h"

enum { CONTEXT_MAX = 256, LOCAL_MAX = 256, QUALIFIER_TEXT_MAX = 512 };

// What a bracket opens, for telling declarations apart.
enum ContextKind {
    CTX_FILE,     // file level, a class or namespace body outside functions
    CTX_BLOCK,    // a block of statements
    CTX_INIT,     // a braced initializer
    CTX_PARAMS,   // the parameter list of a function declared or defined
    CTX_CONTROL,  // the head of for, if, while, switch
    CTX_RECORD,   // the body of a struct, union or class in a function
    CTX_GROUP     // any other parenthesis or bracket
};

struct Context {
    ContextKind kind;
    int prefix;     // what has come of the statement may still be a declaration's type
    int typeWords;  // words of that type so far
    int declared;   // the statement has declared a name: ',' starts the next declarator
    int semicolons; // in a for head: the ';' seen
    int ofFunction; // parameters of the function being defined
    int ofLambda;   // parameters of a lambda: locals of the body after them
};

// A local or parameter of a name asked for.
struct Local {
    int query;
    int depth;  // brace depth it lasts in; -1: the whole function
};

// The conditionals open where the search reads, as the stream keeps them.
struct BranchState {
    ConditionalLevel conditional[CPP_MAX_LEVELS];
    int level;
    long excess;  // levels opened past the deepest one kept
};

struct FunctionInfo {
    const char *name;  // "put" of "A::put", "A" of "~A", "operator" of "operator+"
    long length;
    int holds;
};

enum TokenKind {
    TK_NONE, TK_WORD, TK_DOT, TK_ARROW, TK_SCOPE, TK_TILDE, TK_EQUAL,
    TK_CLOSE,    // ')'
    TK_BRACKET,  // ']', which a lambda's parameters may follow
    TK_ANGLE,    // '>', which ends a template's arguments
    TK_OTHER
};

struct Search {
    RefFile *rf;
    // The text with line splices joined: the file's own bytes when it has
    // none; else a copy, and for each splice the index in the copy where
    // it was and how many bytes were dropped up to it.
    char *text;
    long length;
    long *spliceAt;
    long *spliceDropped;
    long spliceCount;
    // Line of an offset, found by a cursor that only moves on.
    long cursorOffset, cursorLine, cursorLineStart;
    BranchState branch;  // the conditionals open, as the search reads them
    // Functions, in the order they stand, with the name the text shows
    // and whether their text holds a name asked for.
    int *functions;
    FunctionInfo *info;
    int functionCount, nextFunction, current;
    int functionDepth;   // brace depth outside the current function's body
    int functionContexts;  // contexts open where it began
    int paramsPending;   // the current function's parameter list is yet to open
    int afterOperator;   // the last word was "operator": its symbol may be "()"
    int initList;        // in a constructor's initializer list, before its body
    int recordHead;      // "struct", "union" or "class" came in the statement
    int braceDepth;
    Context context[CONTEXT_MAX];
    int contextDepth;  // entries in use, the first being the file's
    Local locals[LOCAL_MAX];
    int localCount;
    // The template parameters of the names asked for, each lasting to the
    // end of the declaration after its list: a ';' or '}' at its depth.
    Local templateLocals[LOCAL_MAX];
    int templateCount;
    TokenKind last;
    // The words and "::" just before the current word: "a::b::".
    char qualifier[QUALIFIER_TEXT_MAX];
    size_t qualifierLength;
    char lastWord[TAG_NAME_MAX + 1];
    size_t lastWordQualifier;  // length of qualifier before lastWord
    // On a directive line.
    int inDirective;
    long macroParams[LOCAL_MAX];  // queries named as parameters of the #define on the line
    int macroParamCount;
};

// The classes of the keywords that tell a declaration from an expression.
enum { WC_TYPE = 1, WC_EXPRESSION = 2, WC_CONTROL = 4 };

// occur.cpp
// The file offset of the byte at index i of the joined text.
long offsetOf(const Search *s, long i);
// Move the line cursor to the file offset at, which must not lie before it.
void lineAt(Search *s, long at);
// The function of the occurrences from file offset at on: the one whose
// name lineNumber holds as word (n bytes), when word is given.
void followFunctions(Search *s, long at, long lineNumber, const char *word, long n);

// locals.cpp
// The WC_ class of a word, 0 for a name.
int wordClass(const char *word, long n);
// The context the text is in now.
Context *top(Search *s);
// A new statement begins in c.
void startStatement(Context *c);
// 1 inside the body of the current function.
int inBody(const Search *s);
// 1 when the query names a local or parameter where the search reads.
int isLocal(const Search *s, int query);
// The query the word at [w, w + n) is, or -1.
int queryOf(const Search *s, const char *w, long n);
// Note a local of the query, lasting in the block at brace depth depth
// (-1: the whole function).
void addLocal(Search *s, int query, int depth);
// The names the template parameter list at i (its '<') declares.
void templateParameters(Search *s, long i);
// The punctuation at i as the contexts see it; the index after it.
long punctuation(Search *s, long i);

#endif
