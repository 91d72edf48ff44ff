// src/parse/locals.cpp: what makes an occurrence a local's: the brackets
// and statements the text goes through, the words of a declaration's
// type, the parameters of functions and templates.
#include "parse/occur_int.h"

#include <string.h>

#include "input/bytes.h"

// The words that tell a declaration from an expression: those that may
// stand in a declaration's type, those after which none follows, and the
// heads of for, if, while and switch.
static constexpr struct {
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
    { "else", WC_EXPRESSION }, { "do", WC_EXPRESSION },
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
// length, built by the compiler; a slot holds an index plus one, 0 when
// free.
struct KeywordIndex {
    unsigned char slot[KEYWORD_SLOTS];
};

static constexpr unsigned keywordHash(const char *word, long n)
{
    return ((unsigned char)word[0] * 31u + (unsigned char)word[1] * 7u +
            (unsigned char)word[n - 1] * 3u + (unsigned)n) % KEYWORD_SLOTS;
}

static constexpr KeywordIndex buildKeywordIndex(void)
{
    KeywordIndex index = {};
    for (int k = 0; k < KEYWORD_COUNT; k++) {
        long n = 0;
        while (Keywords[k].word[n] != '\0')
            n++;
        unsigned h = keywordHash(Keywords[k].word, n);
        while (index.slot[h] != 0)
            h = (h + 1) % KEYWORD_SLOTS;
        index.slot[h] = (unsigned char)(k + 1);
    }
    return index;
}
// A constant: no guard for a first use on several threads at once.
static constexpr KeywordIndex KeywordSlots = buildKeywordIndex();

// The WC_ class of a word, 0 for a name.
int wordClass(const char *word, long n)
{
    const KeywordIndex &index = KeywordSlots;
    if (n < 2 || n > 13 || !((word[0] >= 'a' && word[0] <= 'z') || word[0] == '_'))
        return 0;
    for (unsigned h = keywordHash(word, n); index.slot[h] != 0; h = (h + 1) % KEYWORD_SLOTS) {
        const char *k = Keywords[index.slot[h] - 1].word;
        if (strncmp(k, word, (size_t)n) == 0 && k[n] == '\0')
            return Keywords[index.slot[h] - 1].cls;
    }
    return 0;
}

Context *top(Search *s)
{
    return &s->context[s->contextDepth - 1];
}

void startStatement(Context *c)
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
    c->ofLambda = 0;
    startStatement(c);
}

static void pop(Search *s)
{
    if (s->contextDepth > 1)
        s->contextDepth--;
}

int inBody(const Search *s)
{
    return s->current >= 0 && s->braceDepth > s->functionDepth;
}

int isLocal(const Search *s, int query)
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
int queryOf(const Search *s, const char *w, long n)
{
    for (int q = 0; q < s->rf->queryCount; q++)
        if ((long)s->rf->queries[q].baseLength == n && memcmp(s->rf->queries[q].base, w, (size_t)n) == 0)
            return q;
    return -1;
}

// The names a template's parameter list at i (its '<') declares: the last
// word of each parameter at the list's own depth ("size_t k", "typename
// T", "class... Ts"), not its default.
void templateParameters(Search *s, long i)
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

void addLocal(Search *s, int query, int depth)
{
    if (s->localCount < LOCAL_MAX && !isLocal(s, query)) {
        s->locals[s->localCount].query = query;
        s->locals[s->localCount].depth = depth;
        s->localCount++;
    }
}

// A bracket, operator or other punctuation at i; the index after it.
long punctuation(Search *s, long i)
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
        if (s->recordHead && (inBody(s) || c->kind == CTX_BLOCK) && c->kind != CTX_INIT &&
            c->kind != CTX_GROUP) {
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
        // "[&](size_t i) {": a lambda's parameters.
        if (was == TK_BRACKET && kind == CTX_GROUP)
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
        top(s)->ofLambda = was == TK_BRACKET;
        if (kind == CTX_PARAMS && s->paramsPending && was != TK_BRACKET) {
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
        if (c->prefix && c->typeWords > 0 && (inBody(s) || c->kind == CTX_BLOCK) &&
            strcmp(s->lastWord, "auto") == 0) {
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
        s->last = TK_BRACKET;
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
        if (ch == '>')
            s->last = TK_ANGLE;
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
