// src/parse/occur.cpp: the occurrence search of --refs in the text of one
// file.  It reads the text as the stream does (line splices joined;
// comments, literals, #include's header names and skipped branches
// passed over; directive lines read), and tells each occurrence of a name
// asked for by what stands around it and by the tags the scan decided.
#include "parse/refs_int.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "input/bytes.h"
#include "options/options.h"
#include "output/output.h"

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

enum TokenKind { TK_NONE, TK_WORD, TK_DOT, TK_ARROW, TK_SCOPE, TK_TILDE, TK_EQUAL, TK_CLOSE, TK_OTHER };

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
    int skipped;  // what the scan skips here: the effect of its last branch
    int nextBranch;  // the first of the file's branch effects not yet taken
    BranchState branch;  // the conditionals open, as the search reads them
    // Functions, in the order they stand, with the name the text shows
    // and whether their text holds a name asked for.
    int *functions;
    FunctionInfo *info;
    int functionCount, nextFunction, current;
    int functionDepth;   // brace depth outside the current function's body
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

static void *allocOrDie(size_t size)
{
    void *block = malloc(size > 0 ? size : 1);
    if (block == NULL) {
        perror("Insufficient memory");
        exit(1);
    }
    return block;
}

// Join the line splices.
static void joinSplices(Search *s)
{
    const RefFile *rf = s->rf;
    const char *t = rf->text;
    long count = 0;
    for (const char *p = t; (p = (const char *)memchr(p, '\\', (size_t)(t + rf->length - p))) != NULL; p++)
        if (p[1] == '\n' || (p[1] == '\r' && p[2] == '\n'))
            count++;
    if (count == 0) {
        s->text = (char *)rf->text;  // read only; the reader put a NUL after it
        s->length = rf->length;
        return;
    }
    s->text = (char *)allocOrDie((size_t)rf->length + 1);
    s->spliceAt = (long *)allocOrDie((size_t)count * sizeof *s->spliceAt);
    s->spliceDropped = (long *)allocOrDie((size_t)count * sizeof *s->spliceDropped);
    long o = 0, dropped = 0;
    for (long i = 0; i < rf->length; i++) {
        long n = 0;
        if (t[i] == '\\' && i + 1 < rf->length && t[i + 1] == '\n')
            n = 2;
        else if (t[i] == '\\' && i + 2 < rf->length && t[i + 1] == '\r' && t[i + 2] == '\n')
            n = 3;
        if (n > 0) {
            dropped += n;
            s->spliceAt[s->spliceCount] = o;
            s->spliceDropped[s->spliceCount++] = dropped;
            i += n - 1;
            continue;
        }
        s->text[o++] = t[i];
    }
    s->text[o] = '\0';
    s->length = o;
}

// The file offset of the byte at index i of the joined text.
static long offsetOf(const Search *s, long i)
{
    long lo = 0, hi = s->spliceCount;  // the splices at or before i
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        if (s->spliceAt[mid] <= i)
            lo = mid + 1;
        else
            hi = mid;
    }
    return i + (lo > 0 ? s->spliceDropped[lo - 1] : 0);
}

// The index in the joined text of the byte at file offset at, or of the
// first byte after it that the text keeps.
static long indexOf(const Search *s, long at)
{
    long lo = 0, hi = s->spliceCount;
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        if (s->spliceAt[mid] + s->spliceDropped[mid] <= at)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The splices before lo end at or before at.
    long i = at - (lo > 0 ? s->spliceDropped[lo - 1] : 0);
    if (lo < s->spliceCount && i > s->spliceAt[lo])
        i = s->spliceAt[lo];  // within a splice: the byte after it
    return i < s->length ? i : s->length;
}

// Move the cursor to the file offset at, which must not lie before it.
static void lineAt(Search *s, long at)
{
    const char *t = s->rf->text;
    while (s->cursorOffset < at) {
        if (t[s->cursorOffset] == '\n') {
            s->cursorLine++;
            s->cursorLineStart = s->cursorOffset + 1;
        }
        s->cursorOffset++;
    }
}

static int isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The index of the first byte from i on that is no white space or
// comment; a line feed stops it on a directive line.
static long skipSpace(const Search *s, long i)
{
    const char *t = s->text;
    for (;;) {
        if (isBlank(t[i]) || (t[i] == '\n' && !s->inDirective)) {
            i++;
        } else if (t[i] == '/' && t[i + 1] == '*') {
            const char *end = strstr(t + i + 2, "*/");
            i = end != NULL ? end - t + 2 : s->length;
        } else if (t[i] == '/' && t[i + 1] == '/') {
            if (s->inDirective)
                return s->length;  // nothing more on the line
            while (i < s->length && t[i] != '\n')
                i++;
        } else {
            return i;
        }
    }
}

// A string or character literal from its quote at i: the index after it.
// It ends at its closing quote, or at the line end.
static long skipLiteral(const Search *s, long i)
{
    const char *t = s->text;
    char quote = t[i++];
    while (i < s->length && t[i] != quote && t[i] != '\n')
        i += t[i] == '\\' && i + 1 < s->length ? 2 : 1;
    return i < s->length && t[i] == quote ? i + 1 : i;
}

// A raw string from its quote at i: R"delim( ... )delim".
static long skipRawString(const Search *s, long i)
{
    const char *t = s->text;
    long open = i + 1;
    while (open < s->length && open - i <= 17 && t[open] != '(' && t[open] != '\n')
        open++;
    if (open >= s->length || t[open] != '(')
        return skipLiteral(s, i);
    char close[20];
    size_t d = (size_t)(open - i - 1);
    close[0] = ')';
    memcpy(close + 1, t + i + 1, d);
    close[d + 1] = '"';
    close[d + 2] = '\0';
    const char *end = strstr(t + open + 1, close);
    return end != NULL ? end - t + (long)d + 2 : s->length;
}

static int isPrefix(const char *word, long n, int raw)
{
    static const char *const plain[] = { "L", "u", "U", "u8", NULL };
    static const char *const rawForms[] = { "R", "LR", "uR", "UR", "u8R", NULL };
    for (const char *const *p = raw ? rawForms : plain; *p != NULL; p++)
        if ((long)strlen(*p) == n && memcmp(*p, word, (size_t)n) == 0)
            return 1;
    return 0;
}

enum { WC_TYPE = 1, WC_EXPRESSION = 2, WC_CONTROL = 4 };

// The words that tell a declaration from an expression: those that may
// stand in a declaration's type, those after which none follows, and the
// heads of for, if, while and switch.
static const struct {
    const char *word;
    int cls;
} Keywords[] = {
    { "auto", WC_TYPE }, { "bool", WC_TYPE }, { "char", WC_TYPE }, { "char16_t", WC_TYPE },
    { "char32_t", WC_TYPE }, { "char8_t", WC_TYPE }, { "class", WC_TYPE }, { "const", WC_TYPE },
    { "constexpr", WC_TYPE }, { "double", WC_TYPE }, { "enum", WC_TYPE }, { "extern", WC_TYPE },
    { "float", WC_TYPE }, { "inline", WC_TYPE }, { "int", WC_TYPE }, { "long", WC_TYPE },
    { "mutable", WC_TYPE }, { "register", WC_TYPE }, { "restrict", WC_TYPE },
    { "short", WC_TYPE }, { "signed", WC_TYPE }, { "static", WC_TYPE }, { "struct", WC_TYPE },
    { "thread_local", WC_TYPE }, { "typename", WC_TYPE }, { "union", WC_TYPE },
    { "unsigned", WC_TYPE }, { "void", WC_TYPE }, { "volatile", WC_TYPE }, { "wchar_t", WC_TYPE },
    { "_Bool", WC_TYPE }, { "__restrict", WC_TYPE }, { "__restrict__", WC_TYPE },
    { "return", WC_EXPRESSION }, { "goto", WC_EXPRESSION }, { "case", WC_EXPRESSION },
    { "sizeof", WC_EXPRESSION }, { "alignof", WC_EXPRESSION }, { "typeof", WC_EXPRESSION },
    { "__typeof__", WC_EXPRESSION }, { "delete", WC_EXPRESSION }, { "throw", WC_EXPRESSION },
    { "new", WC_EXPRESSION }, { "co_return", WC_EXPRESSION }, { "co_await", WC_EXPRESSION },
    { "co_yield", WC_EXPRESSION }, { "decltype", WC_EXPRESSION }, { "default", WC_EXPRESSION },
    { "using", WC_EXPRESSION }, { "typedef", WC_EXPRESSION }, { "break", WC_EXPRESSION },
    { "continue", WC_EXPRESSION }, { "namespace", WC_EXPRESSION }, { "template", WC_EXPRESSION },
    { "friend", WC_EXPRESSION }, { "operator", WC_EXPRESSION }, { "static_assert", WC_EXPRESSION },
    { "for", WC_CONTROL }, { "if", WC_CONTROL }, { "while", WC_CONTROL }, { "switch", WC_CONTROL },
};
enum { KEYWORD_COUNT = sizeof Keywords / sizeof Keywords[0], KEYWORD_SLOTS = 256 };

// The keywords by a hash of their first, second and last byte and their
// length, built once; a slot holds an index plus one, 0 when free.
struct KeywordIndex {
    unsigned char slot[KEYWORD_SLOTS];
};

static unsigned keywordHash(const char *word, long n)
{
    return ((unsigned char)word[0] * 31u + (unsigned char)word[1] * 7u +
            (unsigned char)word[n - 1] * 3u + (unsigned)n) % KEYWORD_SLOTS;
}

static KeywordIndex buildKeywordIndex(void)
{
    KeywordIndex index = KeywordIndex();
    for (int k = 0; k < KEYWORD_COUNT; k++) {
        unsigned h = keywordHash(Keywords[k].word, (long)strlen(Keywords[k].word));
        while (index.slot[h] != 0)
            h = (h + 1) % KEYWORD_SLOTS;
        index.slot[h] = (unsigned char)(k + 1);
    }
    return index;
}

// The WC_ class of a word, 0 for a name.
static int wordClass(const char *word, long n)
{
    static const KeywordIndex index = buildKeywordIndex();
    if (n < 2 || n > 13 || !((word[0] >= 'a' && word[0] <= 'z') || word[0] == '_'))
        return 0;
    for (unsigned h = keywordHash(word, n); index.slot[h] != 0; h = (h + 1) % KEYWORD_SLOTS) {
        const char *k = Keywords[index.slot[h] - 1].word;
        if (strncmp(k, word, (size_t)n) == 0 && k[n] == '\0')
            return Keywords[index.slot[h] - 1].cls;
    }
    return 0;
}

static Context *top(Search *s)
{
    return &s->context[s->contextDepth - 1];
}

static void startStatement(Context *c)
{
    c->prefix = c->kind == CTX_FILE || c->kind == CTX_BLOCK || c->kind == CTX_PARAMS ||
                c->kind == CTX_RECORD ||
                (c->kind == CTX_CONTROL && c->semicolons == 0);
    c->typeWords = 0;
    c->declared = 0;
}

static void push(Search *s, ContextKind kind)
{
    if (s->contextDepth == CONTEXT_MAX) {
        top(s)->prefix = 0;
        return;
    }
    Context *c = &s->context[s->contextDepth++];
    c->kind = kind;
    c->semicolons = 0;
    c->ofFunction = 0;
    startStatement(c);
}

static void pop(Search *s)
{
    if (s->contextDepth > 1)
        s->contextDepth--;
}

static int inBody(const Search *s)
{
    return s->current >= 0 && s->braceDepth > s->functionDepth;
}

// The function of the occurrences from file offset at on, and the end of
// the one before.
static void followFunctions(Search *s, long at, long lineNumber, const char *word, long n)
{
    const RefFile *rf = s->rf;
    if (s->current >= 0 && at >= rf->tags[s->functions[s->current]].end) {
        s->current = -1;
        s->localCount = 0;
    }
    while (s->nextFunction < s->functionCount) {
        const RefTag *f = &rf->tags[s->functions[s->nextFunction]];
        if (f->lineNumber > lineNumber)
            return;
        const FunctionInfo *fi = &s->info[s->nextFunction];
        int here = f->lineNumber == lineNumber && word != NULL && fi->length == n &&
                   memcmp(fi->name, word, (size_t)n) == 0;
        // A function whose name the search did not see on its line starts
        // at the line after it.
        if (!here && f->lineNumber == lineNumber)
            return;
        s->current = s->nextFunction++;
        s->localCount = 0;
        s->initList = 0;
        s->functionDepth = s->braceDepth;
        s->paramsPending = 1;
    }
}

static const char *functionName(const Search *s)
{
    return s->current >= 0 ? s->rf->tags[s->functions[s->current]].function : NULL;
}

// A tag the scan decided for the query on this line that no occurrence
// has been told to be yet.
static RefTag *tagOn(Search *s, int query, long firstLine, long lastLine)
{
    RefFile *rf = s->rf;
    for (int i = 0; i < rf->tagCount; i++) {
        RefTag *t = &rf->tags[i];
        if (!t->used && t->query == query && t->lineNumber >= firstLine &&
            t->lineNumber <= lastLine)
            return t;
    }
    return NULL;
}

// The scope text ends in the qualifier, at a "::" or whole.
static int endsInQualifier(const char *scope, size_t length, const RefQuery *q)
{
    size_t n = q->qualifierLength;
    if (scope == NULL || length < n || memcmp(scope + length - n, q->qualifier, n) != 0)
        return 0;
    return length == n || (length >= n + 2 && memcmp(scope + length - n - 2, "::", 2) == 0);
}

static int isLocal(const Search *s, int query)
{
    for (int i = 0; i < s->localCount; i++)
        if (s->locals[i].query == query)
            return 1;
    for (int i = 0; i < s->templateCount; i++)
        if (s->templateLocals[i].query == query)
            return 1;
    for (int i = 0; i < s->macroParamCount; i++)
        if (s->macroParams[i] == query)
            return 1;
    return 0;
}

// The query the word at [w, w + n) is, or -1.
static int queryOf(const Search *s, const char *w, long n)
{
    for (int q = 0; q < s->rf->queryCount; q++)
        if ((long)s->rf->queries[q].baseLength == n && memcmp(s->rf->queries[q].base, w, (size_t)n) == 0)
            return q;
    return -1;
}

// The names a template's parameter list at i (its '<') declares: the last
// word of each parameter at the list's own depth ("size_t k", "typename
// T", "class... Ts"), not its default.
static void templateParameters(Search *s, long i)
{
    const char *t = s->text;
    int depth = 0, parens = 0, inDefault = 0;
    long lastStart = -1, lastEnd = -1;
    for (; i < s->length; i++) {
        char ch = t[i];
        if (isWordStart((unsigned char)ch)) {
            long e = i;
            while (isWordChar((unsigned char)t[e]))
                e++;
            if (depth == 1 && parens == 0 && !inDefault) {
                lastStart = i;
                lastEnd = e;
            }
            i = e - 1;
            continue;
        }
        if (ch == '(') {
            parens++;
        } else if (ch == ')') {
            parens--;
        } else if (ch == ';' || ch == '{' || ch == '}') {
            return;  // no list after all
        } else if (parens == 0 && ch == '<') {
            depth++;
        } else if (parens == 0 && (ch == ',' || ch == '>') && depth == 1) {
            int q = lastStart >= 0 ? queryOf(s, t + lastStart, lastEnd - lastStart) : -1;
            if (q >= 0 && s->templateCount < LOCAL_MAX && wordClass(t + lastStart, lastEnd - lastStart) == 0) {
                s->templateLocals[s->templateCount].query = q;
                s->templateLocals[s->templateCount++].depth = s->braceDepth;
            }
            lastStart = -1;
            inDefault = 0;
            if (ch == '>')
                return;
        } else if (parens == 0 && ch == '>') {
            depth--;
        } else if (parens == 0 && depth == 1 && ch == '=') {
            inDefault = 1;
        }
    }
}

// The declaration the template parameters belong to has ended at brace
// depth depth.
static void endTemplate(Search *s, int depth)
{
    while (s->templateCount > 0 && s->templateLocals[s->templateCount - 1].depth >= depth)
        s->templateCount--;
}

static void addLocal(Search *s, int query, int depth)
{
    if (s->localCount < LOCAL_MAX && !isLocal(s, query)) {
        s->locals[s->localCount].query = query;
        s->locals[s->localCount].depth = depth;
        s->localCount++;
    }
}

// Tell one occurrence of query q: the word at [start, end), next the index
// of what follows it; declarator when it declares a local or parameter,
// memberInit when a constructor's initializer list names it.
static void tellOccurrence(Search *s, int q, long start, long end, long next, int declarator,
                           int memberInit)
{
    RefFile *rf = s->rf;
    const RefQuery *query = &rf->queries[q];
    long at = offsetOf(s, start);
    lineAt(s, at);
    long line = s->cursorLine, lineStart = s->cursorLineStart;
    lineAt(s, offsetOf(s, end - 1));
    long lastLine = s->cursorLine;

    RefRole role;
    RefTag *tag = tagOn(s, q, line, lastLine);
    const int qualified = s->last == TK_SCOPE;
    if (query->qualifier != NULL) {
        // Written with the qualifier, or defined in a scope that ends in it.
        int written = qualified &&
                      s->qualifierLength >= query->qualifierLength + 2 &&
                      endsInQualifier(s->qualifier, s->qualifierLength - 2, query);
        int scoped = tag != NULL && endsInQualifier(tag->scopeName,
                                                    tag->scopeName != NULL ? strlen(tag->scopeName) : 0,
                                                    query);
        if (!written && !scoped)
            return;
    }
    if (tag != NULL) {
        tag->used = 1;
        role = tag->type == TT_PROTO || tag->scope == SCOPE_EXTERN ? ROLE_DECL : ROLE_DEF;
    } else if (memberInit) {
        role = ROLE_MEMBER;
    } else if (s->last != TK_DOT && s->last != TK_ARROW && !qualified &&
               (declarator || isLocal(s, q))) {
        role = ROLE_LOCAL;
    } else if (s->text[next] == '(') {
        role = ROLE_CALL;
    } else if (s->last == TK_DOT || s->last == TK_ARROW) {
        role = ROLE_MEMBER;
    } else {
        role = ROLE_USE;
    }
    if (role == ROLE_LOCAL && !Option.locals)
        return;
    RefOccurrence ref = { query->given, lineStart, line, at - lineStart + 1, role,
                          functionName(s) };
    writeRefLine(rf->sink, rf->origin, &ref);
}

// The operator symbol after the word "operator" at next, in the form the
// names asked for have ("operator+=", "operator new[]"), into out; the
// index after it.
static long readOperator(const Search *s, long next, char *out, size_t size)
{
    const char *t = s->text;
    size_t o = 0;
    long i = next;
    if (isWordStart((unsigned char)t[i])) {
        out[o++] = ' ';
        while (isWordChar((unsigned char)t[i]) && o + 3 < size)
            out[o++] = t[i++];
        long j = skipSpace(s, i);
        if (t[j] == '[' && t[skipSpace(s, j + 1)] == ']') {
            out[o++] = '[';
            out[o++] = ']';
            i = skipSpace(s, j + 1) + 1;
        }
    } else if ((t[i] == '(' && t[skipSpace(s, i + 1)] == ')') ||
               (t[i] == '[' && t[skipSpace(s, i + 1)] == ']')) {
        out[o++] = t[i];
        i = skipSpace(s, i + 1);
        out[o++] = t[i++];
    } else {
        while (strchr("+-*/%^&|~!=<>,", t[i]) != NULL && t[i] != '\0' && o + 1 < size)
            out[o++] = t[i++];
    }
    out[o] = '\0';
    return i;
}

// A word of code at [start, end).
static void word(Search *s, long start, long end)
{
    RefFile *rf = s->rf;
    const char *w = s->text + start;
    const long n = end - start;
    const long next = skipSpace(s, end);
    const char after = s->text[next];
    Context *c = top(s);

    if (!s->inDirective) {
        lineAt(s, offsetOf(s, start));
        followFunctions(s, offsetOf(s, start), s->cursorLine, NULL, 0);
    }
    int isOperator = n == 8 && memcmp(w, "operator", 8) == 0;
    char symbol[TAG_NAME_MAX];
    long symbolEnd = next;
    if (isOperator)
        symbolEnd = readOperator(s, next, symbol, sizeof symbol);
    if (!s->inDirective && n == 8 && memcmp(w, "template", 8) == 0 && after == '<')
        templateParameters(s, next);

    // Declarator of a local or a parameter: a word after a type, before
    // what may end a declarator.
    int declarator = 0;
    const int cls = c->prefix && !s->inDirective ? wordClass(w, n) : 0;
    if (!s->inDirective && c->prefix && cls == 0) {
        int ends = after == ';' || after == ',' || after == '=' || after == '[' ||
                   after == ')' || (after == ':' && s->text[next + 1] != ':') ||
                   (after == '{' && inBody(s));
        declarator = c->typeWords > 0 && ends && s->last != TK_DOT && s->last != TK_ARROW &&
                     s->last != TK_SCOPE &&
                     (inBody(s) || c->kind == CTX_PARAMS || c->kind == CTX_BLOCK ||
                      c->kind == CTX_CONTROL) &&
                     c->kind != CTX_RECORD;
    }

    // The member a constructor's initializer list names: "n" of "n(n)".
    const int memberInit = !s->inDirective && s->initList && c->kind == CTX_FILE &&
                           (after == '(' || after == '{') && s->last != TK_SCOPE;
    for (int q = 0; q < rf->queryCount; q++) {
        const RefQuery *query = &rf->queries[q];
        const char *base = query->base;
        size_t length = query->baseLength;
        if (base[0] == '~') {
            if (s->last != TK_TILDE)
                continue;
            base++;
            length--;
        }
        int match;
        if (isOperator)
            match = strncmp(base, "operator", 8) == 0 && strcmp(base + 8, symbol) == 0;
        else
            match = (long)length == n && memcmp(base, w, length) == 0;
        if (!match)
            continue;
        tellOccurrence(s, q, start, end, isOperator ? skipSpace(s, symbolEnd) : next, declarator,
                       memberInit);
        if (declarator) {
            int function = c->kind == CTX_PARAMS && c->ofFunction;
            if (function || c->kind != CTX_PARAMS)
                addLocal(s, q, function ? -1 : s->braceDepth);
        }
    }
    if (!s->inDirective) {
        lineAt(s, offsetOf(s, start));
        followFunctions(s, offsetOf(s, start), s->cursorLine, w, n);
    }

    // The qualifier before the next word.
    size_t before = s->last == TK_SCOPE ? s->qualifierLength : 0;
    if ((size_t)n <= TAG_NAME_MAX) {
        memcpy(s->lastWord, w, (size_t)n);
        s->lastWord[n] = '\0';
    } else {
        s->lastWord[0] = '\0';
    }
    s->lastWordQualifier = before;
    s->last = TK_WORD;
    if ((n == 6 && (memcmp(w, "struct", 6) == 0)) || (n == 5 && (memcmp(w, "union", 5) == 0 ||
                                                                 memcmp(w, "class", 5) == 0)))
        s->recordHead = 1;
    s->afterOperator = isOperator;

    if (s->inDirective)
        return;
    if (declarator) {
        c->declared = 1;
        c->prefix = 0;
    } else if (c->prefix) {
        if (cls & (WC_EXPRESSION | WC_CONTROL))
            c->prefix = 0;
        else if (after == '(' && cls != WC_TYPE)
            c->prefix = 0;
        else
            c->typeWords++;
    }
}

// A bracket, operator or other punctuation at i; the index after it.
static long punctuation(Search *s, long i)
{
    const char *t = s->text;
    char ch = t[i];
    TokenKind was = s->last;
    s->last = TK_OTHER;
    const int afterOperator = s->afterOperator;
    // The symbol of an operator's name comes before its parameters.
    s->afterOperator = afterOperator && (ch == '(' ? t[i + 1] == ')'
                                                   : strchr("+-*/%^&|~!=<>,[]", ch) != NULL);
    if (s->inDirective) {
        if (ch == '.' && !isDigit((unsigned char)t[i + 1]))
            s->last = TK_DOT;
        else if (ch == '-' && t[i + 1] == '>')
            s->last = TK_ARROW, i++;
        else if (ch == ':' && t[i + 1] == ':')
            s->last = TK_SCOPE, i++;
        else if (ch == '~')
            s->last = TK_TILDE;
        return i + 1;
    }
    lineAt(s, offsetOf(s, i));
    followFunctions(s, offsetOf(s, i), s->cursorLine, NULL, 0);
    Context *c = top(s);
    switch (ch) {
    case ';':
        s->recordHead = 0;
        if (c->kind == CTX_CONTROL)
            c->semicolons++;
        else if (c->kind != CTX_GROUP && c->kind != CTX_INIT)
            endTemplate(s, s->braceDepth);
        startStatement(c);
        break;
    case ',':
        if (c->kind == CTX_PARAMS)
            startStatement(c);
        else if (c->declared && (c->kind == CTX_BLOCK || c->kind == CTX_CONTROL ||
                                 c->kind == CTX_FILE)) {
            c->prefix = 1;
            if (c->typeWords == 0)
                c->typeWords = 1;
        }
        break;
    case '{':
        if (s->initList && was == TK_WORD && c->kind == CTX_FILE) {
            push(s, CTX_INIT);  // "b{2}" of ": a(1), b{2} {"
            s->braceDepth++;
            break;
        }
        s->initList = 0;
        if (s->recordHead && inBody(s) && c->kind != CTX_INIT && c->kind != CTX_GROUP) {
            // A type defined in a function: its members are no locals.
            s->recordHead = 0;
            push(s, CTX_RECORD);
            s->braceDepth++;
            break;
        }
        s->recordHead = 0;
        if (was == TK_EQUAL || c->kind == CTX_INIT || c->kind == CTX_GROUP ||
            (c->kind == CTX_PARAMS) || (c->declared && !c->prefix)) {
            push(s, CTX_INIT);
        } else {
            // A body: of the function, of a block in it, or after a
            // parenthesis, as the body of a function a macro defines
            // ("TEST(a, b) {"), which the scan does not tag.
            push(s, inBody(s) || (s->current >= 0 && s->braceDepth == s->functionDepth) ||
                            was == TK_CLOSE || c->kind == CTX_BLOCK
                        ? CTX_BLOCK
                        : CTX_FILE);
        }
        s->braceDepth++;
        break;
    case '}':
        // The locals of the block end with it.
        while (s->localCount > 0 && s->locals[s->localCount - 1].depth >= s->braceDepth)
            s->localCount--;
        if (s->braceDepth > 0)
            s->braceDepth--;
        // "template <class T> void f() { ... }" ends at its body's '}'.
        if (c->kind != CTX_INIT)
            endTemplate(s, s->braceDepth);
        pop(s);
        if (top(s)->kind != CTX_INIT)
            startStatement(top(s));
        break;
    case '(': {
        ContextKind kind = CTX_GROUP;
        if (was == TK_WORD && s->lastWord[0] != '\0' &&
            wordClass(s->lastWord, (long)strlen(s->lastWord)) == WC_CONTROL)
            kind = CTX_CONTROL;
        else if ((was == TK_WORD || was == TK_CLOSE) && !inBody(s) && c->kind == CTX_FILE &&
                 !afterOperator)
            kind = CTX_PARAMS;
        else if (c->kind == CTX_PARAMS)
            kind = CTX_PARAMS;  // "int (*cb)(int n)": the parameters of a parameter
        if (afterOperator && t[i + 1] == ')')
            kind = CTX_GROUP;  // the symbol of "operator()"
        else if (afterOperator && c->kind == CTX_FILE && !inBody(s))
            kind = CTX_PARAMS;
        const int typeWords = c->typeWords, ofFunction = c->ofFunction;
        const int nested = kind == CTX_PARAMS && c->kind == CTX_PARAMS;
        push(s, kind);
        // "const char (&b)[N]": the type stands before the parenthesis,
        // and b is a parameter of the function; in "int (*cb)(int b)" the
        // second list is cb's.
        if (nested) {
            top(s)->typeWords = typeWords;
            top(s)->ofFunction = ofFunction && was != TK_CLOSE;
        }
        if (kind == CTX_PARAMS && s->paramsPending) {
            top(s)->ofFunction = 1;
            s->paramsPending = 0;
        }
        break;
    }
    case ')': {
        const ContextKind closed = c->kind;
        pop(s);
        // After a control head the statement it governs begins.
        if (closed == CTX_CONTROL)
            startStatement(top(s));
        s->last = TK_CLOSE;
        break;
    }
    case '[':
        // "auto &[a, b] = pair;": a structured binding declares its names.
        if (c->prefix && c->typeWords > 0 && (inBody(s) || c->kind == CTX_BLOCK)) {
            for (long k = i + 1; k < s->length && t[k] != ']' && t[k] != ';'; k++) {
                if (!isWordStart((unsigned char)t[k]))
                    continue;
                long e = k;
                while (isWordChar((unsigned char)t[e]))
                    e++;
                int q = queryOf(s, t + k, e - k);
                if (q >= 0)
                    addLocal(s, q, s->braceDepth);
                k = e - 1;
            }
        }
        push(s, CTX_GROUP);
        break;
    case ']':
        pop(s);
        break;
    case '=':
        if (t[i + 1] == '=') {
            c->prefix = 0;
            i++;
        } else {
            s->last = TK_EQUAL;
            c->prefix = 0;
        }
        break;
    case '.':
        s->last = TK_DOT;
        c->prefix = 0;
        break;
    case '-':
        if (t[i + 1] == '>') {
            s->last = TK_ARROW;
            i++;
        }
        c->prefix = 0;
        break;
    case ':':
        if (t[i + 1] == ':') {
            s->last = TK_SCOPE;
            // "a::b::" before the next word.
            size_t q = was == TK_WORD ? s->lastWordQualifier : 0;
            size_t n = strlen(s->lastWord);
            if (was == TK_WORD && q + n + 2 < QUALIFIER_TEXT_MAX) {
                memcpy(s->qualifier + q, s->lastWord, n);
                memcpy(s->qualifier + q + n, "::", 2);
                s->qualifierLength = q + n + 2;
            } else {
                s->qualifierLength = 0;
            }
            i++;
        } else if (c->kind == CTX_CONTROL) {
            c->prefix = 0;  // "for (auto &x : v)"
        } else if (was == TK_CLOSE && s->current >= 0 && !inBody(s) && c->kind == CTX_FILE) {
            s->initList = 1;  // "A::A(int n) : n(n) {"
            c->prefix = 0;
        } else {
            startStatement(c);  // a label, "case X:", "public:"
        }
        break;
    case '*':
    case '&':
        if (c->typeWords == 0)
            c->prefix = 0;
        break;
    case '<':
    case '>':
        if (c->typeWords == 0 || c->kind == CTX_CONTROL)
            c->prefix = 0;
        break;
    case '~':
        s->last = TK_TILDE;
        break;
    default:
        c->prefix = 0;
        break;
    }
    return i + 1;
}

// Take the branch effects of the directives before file offset at.
static void followBranches(Search *s, long at)
{
    const RefFile *rf = s->rf;
    while (s->nextBranch < rf->branchCount && rf->branches[s->nextBranch].offset < at)
        s->skipped = rf->branches[s->nextBranch++].skipped;
}

// The conditional directive word at [word, word + n), c the first byte of
// its condition: the branch it opens, changes or closes, by the rules of
// the stream's own reading, which the scan followed.  A statement left
// pending at an #else or #elif skips that branch at file level, where the
// scan read one version of a declaration; in a function body, which the
// scan only skips, every branch but an #if 0 one holds code.
static void conditional(Search *s, const char *word, long n, char c)
{
    BranchState *b = &s->branch;
    const int retry = s->rf->retried;
    ConditionalLevel *entry = &b->conditional[b->level];
    if (n >= 2 && word[0] == 'i' && word[1] == 'f') {
        if (b->level == CPP_MAX_LEVELS - 1) {
            b->excess++;
            return;
        }
        int ignoring = retry ? 0 : c == '0' ? 1 : entry->ignoring;
        b->level++;
        b->conditional[b->level].ignoring = ignoring;
        b->conditional[b->level].branchTaken = retry || c != '0';
        return;
    }
    if (b->level == 0)
        return;
    int isEndif = n == 5 && memcmp(word, "endif", 5) == 0;
    if (b->excess > 0) {
        b->excess -= isEndif;
        return;
    }
    if (isEndif) {
        b->level--;
    } else if ((n == 4 && memcmp(word, "elif", 4) == 0) || (n == 4 && memcmp(word, "else", 4) == 0)) {
        const int enclosing = b->conditional[b->level - 1].ignoring;
        // What the scan made of it, or the branch read as its enclosing one.
        entry->ignoring = retry || inBody(s) ? enclosing : s->skipped;
    }
}

// The directive line that starts with the '#' at i: its branch effect,
// and its text as code unless both sides of it are skipped.  Returns the
// index of the line feed that ends it.
static long directive(Search *s, long i)
{
    const char *t = s->text;
    long end = i;
    // The line's end: its line feed outside a block comment.
    while (end < s->length && t[end] != '\n') {
        if (t[end] == '/' && t[end + 1] == '*') {
            const char *close = strstr(t + end + 2, "*/");
            end = close != NULL ? close - t + 2 : s->length;
        } else {
            end++;
        }
    }
    const RefFile *rf = s->rf;
    long from = offsetOf(s, i), to = offsetOf(s, end);
    followBranches(s, from);
    // The reader may stand one past the line feed: a word that ends the
    // line is read with the byte after it.
    followBranches(s, to + 2);
    int before = s->branch.conditional[s->branch.level].ignoring;
    long k0 = skipSpace(s, i + 1);
    long w0 = k0;
    while (isLetter((unsigned char)t[w0]))
        w0++;
    conditional(s, t + k0, w0 - k0, t[skipSpace(s, w0)]);
    int after = s->branch.conditional[s->branch.level].ignoring;
    if (before && after)
        return end;

    // A function that ended before the line holds none of it.
    lineAt(s, offsetOf(s, i));
    followFunctions(s, offsetOf(s, i), s->cursorLine, NULL, 0);
    s->inDirective = 1;
    s->macroParamCount = 0;
    TokenKind saved = s->last;
    s->last = TK_NONE;
    long k = skipSpace(s, i + 1);
    long w = k;
    while (isWordChar((unsigned char)t[w]))
        w++;
    const long n = w - k;
    const char *name = t + k;
    if ((n == 5 && memcmp(name, "error", 5) == 0) || (n == 7 && memcmp(name, "warning", 7) == 0)) {
        s->inDirective = 0;
        s->last = saved;
        return end;  // a message, no code
    }
    k = skipSpace(s, w);
    if (((n == 7 && memcmp(name, "include", 7) == 0) ||
         (n == 12 && memcmp(name, "include_next", 12) == 0) ||
         (n == 6 && memcmp(name, "import", 6) == 0)) &&
        t[k] == '<') {
        while (k < end && t[k] != '>')
            k++;
        k++;
    } else if (n == 6 && memcmp(name, "define", 6) == 0 && isWordStart((unsigned char)t[k])) {
        long m = k;
        while (isWordChar((unsigned char)t[m]))
            m++;
        if (t[m] == '(') {
            // The macro's parameters are its locals on this line.
            for (long p = m + 1; p < end && t[p] != ')';) {
                if (!isWordStart((unsigned char)t[p])) {
                    p++;
                    continue;
                }
                long e = p;
                while (isWordChar((unsigned char)t[e]))
                    e++;
                for (int q = 0; q < rf->queryCount; q++)
                    if ((long)rf->queries[q].baseLength == e - p &&
                        memcmp(rf->queries[q].base, t + p, (size_t)(e - p)) == 0 &&
                        s->macroParamCount < LOCAL_MAX)
                        s->macroParams[s->macroParamCount++] = q;
                p = e;
            }
        }
    }
    // The rest of the line is code.
    while (k < end) {
        k = skipSpace(s, k);
        if (k >= end)
            break;
        char ch = t[k];
        if (ch == '"' || ch == '\'') {
            k = skipLiteral(s, k);
            s->last = TK_OTHER;
        } else if (isDigit((unsigned char)ch) || (ch == '.' && isDigit((unsigned char)t[k + 1]))) {
            while (isWordChar((unsigned char)t[k]) || t[k] == '.' ||
                   ((t[k] == '\'' ) && isWordChar((unsigned char)t[k + 1])))
                k++;
            s->last = TK_OTHER;
        } else if (isWordStart((unsigned char)ch)) {
            long e = k;
            while (isWordChar((unsigned char)t[e]))
                e++;
            if ((t[e] == '"' || t[e] == '\'') && isPrefix(t + k, e - k, 0)) {
                k = skipLiteral(s, e);
            } else if (t[e] == '"' && isPrefix(t + k, e - k, 1)) {
                k = skipRawString(s, e);
            } else {
                word(s, k, e);
                k = e;
            }
        } else {
            k = punctuation(s, k);
        }
    }
    s->inDirective = 0;
    s->macroParamCount = 0;
    s->last = saved;
    return end;
}

void findOccurrences(RefFile *rf)
{
    Search *s = (Search *)allocOrDie(sizeof *s);
    memset(s, 0, sizeof *s);
    s->rf = rf;
    joinSplices(s);
    s->cursorLine = 1;
    s->current = -1;
    s->functions = (int *)allocOrDie((size_t)rf->tagCount * sizeof *s->functions);
    for (int i = 0; i < rf->tagCount; i++)
        if (rf->tags[i].type == TT_FUNC)
            s->functions[s->functionCount++] = i;
    // In the order they stand: tags held for an unnamed body come later.
    for (int i = 1; i < s->functionCount; i++) {
        int f = s->functions[i], j = i;
        for (; j > 0 && rf->tags[s->functions[j - 1]].location > rf->tags[f].location; j--)
            s->functions[j] = s->functions[j - 1];
        s->functions[j] = f;
    }
    s->info = (FunctionInfo *)allocOrDie((size_t)s->functionCount * sizeof *s->info);
    for (int k = 0; k < s->functionCount; k++) {
        const RefTag *f = &rf->tags[s->functions[k]];
        FunctionInfo *fi = &s->info[k];
        fi->name = f->name[0] == '~' ? f->name + 1 : f->name;
        fi->length = strncmp(fi->name, "operator", 8) == 0 ? 8 : (long)strlen(fi->name);
        // In the joined text: a name may be cut by a splice.
        long to = indexOf(s, f->end), from = indexOf(s, f->location);
        from = from < to ? from : to;
        fi->holds = 0;
        for (int q = 0; q < rf->queryCount && !fi->holds; q++)
            fi->holds = holdsWord(s->text + from, to - from, rf->queries[q].needle,
                                  rf->queries[q].needleLength);
    }
    s->contextDepth = 1;
    s->context[0].kind = CTX_FILE;
    startStatement(&s->context[0]);

    const char *t = s->text;
    int lineStart = 1;
    long i = 0;
    while (i < s->length) {
        char ch = t[i];
        if (ch == '\n') {
            lineStart = 1;
            i++;
            continue;
        }
        if (isBlank(ch)) {
            i++;
            continue;
        }
        if (ch == '/' && t[i + 1] == '*') {
            const char *end = strstr(t + i + 2, "*/");
            i = end != NULL ? end - t + 2 : s->length;
            continue;
        }
        if (ch == '/' && t[i + 1] == '/') {
            while (i < s->length && t[i] != '\n')
                i++;
            continue;
        }
        if (ch == '#' && lineStart) {
            i = directive(s, i);
            continue;
        }
        // A function whose text holds no name asked for is passed over
        // whole, its branches as the scan read them.
        if (s->current < 0 && s->nextFunction < s->functionCount &&
            !s->info[s->nextFunction].holds) {
            const RefTag *f = &rf->tags[s->functions[s->nextFunction]];
            long e = indexOf(s, f->end);
            if (offsetOf(s, i) >= f->location && e > i) {
                followBranches(s, f->end);
                s->nextFunction++;
                s->last = TK_OTHER;
                startStatement(top(s));
                lineStart = t[e - 1] == '\n';
                i = e;
                continue;
            }
        }
        lineStart = 0;
        if (s->branch.conditional[s->branch.level].ignoring) {
            // An apostrophe in skipped text opens a literal to the line end,
            // as the stream reads it.
            i = ch == '"' || ch == '\'' ? skipLiteral(s, i) : i + 1;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            i = skipLiteral(s, i);
            s->last = TK_OTHER;
            top(s)->prefix = 0;
        } else if (isDigit((unsigned char)ch) || (ch == '.' && isDigit((unsigned char)t[i + 1]))) {
            // A number, its digit separators and exponent signs included.
            while (isWordChar((unsigned char)t[i]) || t[i] == '.' ||
                   (t[i] == '\'' && isWordChar((unsigned char)t[i + 1])) ||
                   ((t[i] == '+' || t[i] == '-') && strchr("eEpP", t[i - 1]) != NULL))
                i++;
            s->last = TK_OTHER;
            top(s)->prefix = 0;
        } else if (isWordStart((unsigned char)ch) || (unsigned char)ch >= 0x80 || ch == '$') {
            long e = i;
            while (isWordChar((unsigned char)t[e]) || (unsigned char)t[e] >= 0x80 || t[e] == '$')
                e++;
            if ((t[e] == '"' || t[e] == '\'') && isPrefix(t + i, e - i, 0)) {
                i = skipLiteral(s, e);
                s->last = TK_OTHER;
            } else if (t[e] == '"' && isPrefix(t + i, e - i, 1)) {
                i = skipRawString(s, e);
                s->last = TK_OTHER;
            } else {
                word(s, i, e);
                i = e;
            }
        } else {
            i = punctuation(s, i);
        }
    }
    free(s->functions);
    if (s->spliceCount > 0)
        free(s->text);
    free(s->spliceAt);
    free(s->spliceDropped);
    free(s->info);
    free(s);
}
