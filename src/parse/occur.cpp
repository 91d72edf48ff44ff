// src/parse/occur.cpp: the occurrence search of --refs in the text of one
// file.  It reads the text as the stream does (line splices joined;
// comments, literals, #include's header names and skipped branches
// passed over; directive lines read), and tells each occurrence of a name
// asked for by what stands around it and by the tags the scan decided.
#include "parse/occur_int.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "input/bytes.h"
#include "options/options.h"
#include "output/output.h"

#include "parse/occur_int.h"

// Join the line splices.
static void joinSplices(Search *s)
{
    const RefFile *rf = s->rf;
    const char *t = rf->text;
    long count = 0;
    for (const char *p = t; (p = (const char *)memchr(p, '\\', (size_t)(t + rf->length - p))) != NULL; p++)
        if (spliceLength(t, p - t, rf->length) > 0)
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
        long n = spliceLength(t, i, rf->length);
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

long offsetOf(const Search *s, long i)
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

void lineAt(Search *s, long at)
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

// The index after the block comment that opens at i, or the text's end.  A
// NUL in it is a byte of the comment, as a byte past the file's first ones
// may be.
static long commentEnd(const Search *s, long i)
{
    const char *end = (const char *)memmem(s->text + i + 2, (size_t)(s->length - i - 2), "*/", 2);
    return end != NULL ? end - s->text + 2 : s->length;
}

// The index of the first byte from i on that is no white space or
// comment; a line end stops it on a directive line.
static long skipSpace(const Search *s, long i)
{
    const char *t = s->text;
    for (;;) {
        if (s->inDirective && isLineEnd(t[i])) {
            return i;
        } else if (isBlank(t[i]) || t[i] == '\n') {
            i++;
        } else if (t[i] == '/' && t[i + 1] == '*') {
            i = commentEnd(s, i);
        } else if (t[i] == '/' && t[i + 1] == '/') {
            if (s->inDirective)
                return s->length;  // nothing more on the line
            while (i < s->length && !isLineEnd(t[i]))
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
    while (i < s->length && t[i] != quote && !isLineEnd(t[i]))
        i += t[i] == '\\' && i + 1 < s->length ? 2 : 1;
    return i < s->length && t[i] == quote ? i + 1 : i;
}

// A raw string from its quote at i: R"delim( ... )delim".  Its delimiter
// has at most 16 bytes, none of them a quote, a parenthesis, a backslash,
// a blank or a line end; without one it is an ordinary literal.
static long skipRawString(const Search *s, long i)
{
    const char *t = s->text;
    long open = i + 1;
    while (open < s->length && open - i <= 17 &&
           (t[open] == '\0' || strchr("()\\\" \t", t[open]) == NULL) && !isLineEnd(t[open]))
        open++;
    if (open >= s->length || t[open] != '(')
        return skipLiteral(s, i);
    char close[20];
    size_t d = (size_t)(open - i - 1);
    close[0] = ')';
    memcpy(close + 1, t + i + 1, d);
    close[d + 1] = '"';
    close[d + 2] = '\0';
    const char *end = (const char *)memmem(t + open + 1, (size_t)(s->length - open - 1), close, d + 2);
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

// The function of the occurrences from file offset at on, and the end of
// the one before.
void followFunctions(Search *s, long at, long lineNumber, const char *word, long n)
{
    const RefFile *rf = s->rf;
    if (s->current >= 0 && at >= rf->tags[s->functions[s->current]].end) {
        // Nothing of the function outlasts it, not even a brace of a head
        // written twice, in the branches of a conditional.
        s->current = -1;
        s->localCount = 0;
        s->braceDepth = s->functionDepth;
        if (s->contextDepth > s->functionContexts)
            s->contextDepth = s->functionContexts;
        startStatement(top(s));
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
        s->functionContexts = s->contextDepth;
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

// The line of the last byte of a word that ends at index end, the cursor
// standing at its start and left there: another name asked for ("f" and
// "A::f") may stand there too, should the word be cut by a splice.
static long lineOfEnd(Search *s, long end)
{
    const long line = s->cursorLine, lineStart = s->cursorLineStart, cursor = s->cursorOffset;
    lineAt(s, offsetOf(s, end - 1));
    const long lastLine = s->cursorLine;
    s->cursorOffset = cursor;
    s->cursorLine = line;
    s->cursorLineStart = lineStart;
    return lastLine;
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
    const long line = s->cursorLine, lineStart = s->cursorLineStart;
    const long lastLine = lineOfEnd(s, end);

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
                   (after == '{' && inBody(s)) ||
                   // "T name(42);" in a block declares name: no expression
                   // has a name right after another.
                   (after == '(' && c->kind == CTX_BLOCK &&
                    (s->last == TK_WORD || s->last == TK_ANGLE));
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
            match = isOperatorName(base) && strcmp(base + 8, symbol) == 0;
        else
            match = (long)length == n && memcmp(base, w, length) == 0;
        if (!match)
            continue;
        tellOccurrence(s, q, start, end, isOperator ? skipSpace(s, symbolEnd) : next, declarator,
                       memberInit);
        if (declarator) {
            int function = c->kind == CTX_PARAMS && c->ofFunction;
            if (c->kind == CTX_PARAMS && c->ofLambda)
                addLocal(s, q, s->braceDepth + 1);  // its body, one deeper
            else if (function || c->kind != CTX_PARAMS)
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

// The conditional directive word at [word, word + n), c the first byte of
// its condition: the branch it opens, changes or closes, by the rules of
// the stream's own reading: an #if 0 branch is skipped (but on the retry,
// which skips none), every other is read.  The one rule of the stream
// left out is the scan's own: a declaration split over the branches of a
// conditional is read in one version, its #else or #elif skipped.  The
// uses in the other version are uses all the same, and a reader of the
// uses wants them.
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
        entry->ignoring = b->conditional[b->level - 1].ignoring;
    }
}

// The #define at i, its word ending at w, in a branch that is skipped: the
// scan tags the macro all the same, and its name is that tag's def; the
// rest of the line is no code.
static void skippedDefinition(Search *s, long i, long w)
{
    const char *t = s->text;
    long k = skipSpace(s, w), e = k;
    if (!isNameStart(t[k]))
        return;
    while (isNameByte(t[e]))
        e++;
    lineAt(s, offsetOf(s, i));
    followFunctions(s, offsetOf(s, i), s->cursorLine, NULL, 0);
    lineAt(s, offsetOf(s, k));
    // The scan puts the tag on the line of the name's end, which a splice
    // may have moved on: "#define F\\\noo".
    const long line = s->cursorLine, lastLine = lineOfEnd(s, e);
    const TokenKind saved = s->last;
    s->last = TK_NONE;
    for (int q = 0; q < s->rf->queryCount; q++) {
        const RefQuery *query = &s->rf->queries[q];
        if ((long)query->baseLength == e - k && memcmp(query->base, t + k, (size_t)(e - k)) == 0 &&
            tagOn(s, q, line, lastLine) != NULL)
            tellOccurrence(s, q, k, e, skipSpace(s, e), 0, 0);
    }
    s->last = saved;
}

// The directive line that starts with the '#' at i: its branch effect,
// and its text as code unless both sides of it are skipped.  Returns the
// index of the line end that ends it.
static long directive(Search *s, long i)
{
    const char *t = s->text;
    long end = i;
    // The line's end: its line end outside a block comment.  A "/*" in a
    // literal or after "//" opens none.
    while (end < s->length && !isLineEnd(t[end])) {
        if (t[end] == '/' && t[end + 1] == '*') {
            end = commentEnd(s, end);
        } else if (t[end] == '/' && t[end + 1] == '/') {
            while (end < s->length && !isLineEnd(t[end]))
                end++;
        } else if (t[end] == '"' || t[end] == '\'') {
            end = skipLiteral(s, end);
        } else {
            end++;
        }
    }
    const RefFile *rf = s->rf;
    int before = s->branch.conditional[s->branch.level].ignoring;
    // The directive's word and the first byte of its condition lie on its
    // line: "#if" at a line end opens a branch that is read.
    s->inDirective = 1;
    // A '#' more before the word is passed over, as the scan passes it:
    // "##define" defines.
    long k0 = skipSpace(s, i + 1);
    while (t[k0] == '#')
        k0 = skipSpace(s, k0 + 1);
    long w0 = k0;
    while (isLetter((unsigned char)t[w0]))
        w0++;
    conditional(s, t + k0, w0 - k0, t[skipSpace(s, w0)]);
    int after = s->branch.conditional[s->branch.level].ignoring;
    if (before && after) {
        if (w0 - k0 == 6 && memcmp(t + k0, "define", 6) == 0)
            skippedDefinition(s, i, w0);
        s->inDirective = 0;
        return end;
    }

    // A function that ended before the line holds none of it.
    lineAt(s, offsetOf(s, i));
    followFunctions(s, offsetOf(s, i), s->cursorLine, NULL, 0);
    s->inDirective = 1;
    s->macroParamCount = 0;
    TokenKind saved = s->last;
    s->last = TK_NONE;
    long k = k0;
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
    } else if (n == 6 && memcmp(name, "define", 6) == 0 && isNameStart(t[k])) {
        long m = k;
        while (isNameByte(t[m]))
            m++;
        if (t[m] == '(') {
            // The macro's parameters are its locals on this line.
            for (long p = m + 1; p < end && t[p] != ')';) {
                if (!isNameStart(t[p])) {
                    p++;
                    continue;
                }
                long e = p;
                while (isNameByte(t[e]))
                    e++;
                for (int q = 0; q < rf->queryCount; q++)
                    if ((long)rf->queries[q].baseLength == e - p &&
                        memcmp(rf->queries[q].base, t + p, (size_t)(e - p)) == 0 &&
                        s->macroParamCount < LOCAL_MAX)
                        s->macroParams[s->macroParamCount++] = q;
                p = e;
            }
        }
        // The macro's name is a name whatever follows it: "#define R\"x\""
        // opens no raw string.
        word(s, k, m);
        k = m;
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
        } else if (isNameStart(ch)) {
            long e = k;
            while (isNameByte(t[e]))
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

// The indexes in the joined text where one of the names asked for stands
// as a whole word, in order; *count receives how many.  A heap array.
static long *wholeWords(const Search *s, long *count)
{
    const RefFile *rf = s->rf;
    long n = 0, max = 64;
    long *at = (long *)allocOrDie((size_t)max * sizeof *at);
    const char *t = s->text, *end = s->text + s->length;
    for (int q = 0; q < rf->queryCount; q++) {
        const char *needle = rf->queries[q].needle;
        size_t k = rf->queries[q].needleLength;
        for (const char *p = t; (p = (const char *)memmem(p, (size_t)(end - p), needle, k)) != NULL;
             p++) {
            if ((p > t && isNameByte(p[-1])) || (p + k < end && isNameByte(p[k])))
                continue;
            if (n == max) {
                max *= 2;
                at = (long *)reallocOrDie(at, (size_t)max * sizeof *at);
            }
            at[n++] = p - t;
        }
    }
    // Several names: their places merged in order.
    if (rf->queryCount > 1)
        qsort(at, (size_t)n, sizeof *at, [](const void *a, const void *b) {
            long x = *(const long *)a, y = *(const long *)b;
            return x < y ? -1 : x > y;
        });
    *count = n;
    return at;
}

// 1 when one of the n places at lies in [from, to).
static int wordBetween(const long *at, long n, long from, long to)
{
    long lo = 0, hi = n;
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        if (at[mid] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n && at[lo] < to;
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
    // Where the names stand as whole words, in order: a function that holds
    // none is passed over.
    long wordCount = 0;
    long *words = wholeWords(s, &wordCount);
    s->info = (FunctionInfo *)allocOrDie((size_t)s->functionCount * sizeof *s->info);
    for (int k = 0; k < s->functionCount; k++) {
        const RefTag *f = &rf->tags[s->functions[k]];
        FunctionInfo *fi = &s->info[k];
        fi->name = f->name[0] == '~' ? f->name + 1 : f->name;
        fi->length = isOperatorName(fi->name) ? 8 : (long)strlen(fi->name);
        // In the joined text: a name may be cut by a splice.
        long to = indexOf(s, f->end), from = indexOf(s, f->location);
        fi->holds = wordBetween(words, wordCount, from < to ? from : to, to);
    }
    free(words);
    s->contextDepth = 1;
    s->context[0].kind = CTX_FILE;
    startStatement(&s->context[0]);

    const char *t = s->text;
    int lineStart = 1;
    long i = 0;
    while (i < s->length) {
        char ch = t[i];
        if (isLineEnd(ch)) {
            lineStart = 1;
            i++;
            continue;
        }
        if (isBlank(ch)) {
            i++;
            continue;
        }
        if (ch == '/' && t[i + 1] == '*') {
            i = commentEnd(s, i);
            continue;
        }
        if (ch == '/' && t[i + 1] == '/') {
            while (i < s->length && !isLineEnd(t[i]))
                i++;
            continue;
        }
        if (ch == '#' && lineStart) {
            i = directive(s, i);
            continue;
        }
        // A function whose text holds no name asked for is passed over
        // whole; its conditionals are taken to close in it.
        if (s->current < 0 && s->nextFunction < s->functionCount &&
            !s->info[s->nextFunction].holds) {
            const RefTag *f = &rf->tags[s->functions[s->nextFunction]];
            long e = indexOf(s, f->end);
            if (offsetOf(s, i) >= f->location && e > i) {
                s->nextFunction++;
                s->last = TK_OTHER;
                startStatement(top(s));
                lineStart = isLineEnd(t[e - 1]);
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
        } else if (isNameStart(ch)) {
            long e = i;
            while (isNameByte(t[e]))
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
