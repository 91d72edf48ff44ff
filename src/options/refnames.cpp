// src/options/refnames.cpp: the names of --refs, checked and put in the
// one form the occurrence search compares.
#include "options/options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"

// The operators a function may be named after, longest first where one
// begins another, so that the first match is the whole operator.
static const char *const OperatorTokens[] = {
    "<=>", "->*", "<<=", ">>=", "()", "[]", "->", "++", "--", "<<", ">>", "<=", ">=", "==",
    "!=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "+", "-", "*", "/",
    "%", "^", "&", "|", "~", "!", "=", "<", ">", ",", NULL
};

// The C locale's word characters: the options know no wider table.
static int isWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

static int isWordChar(unsigned char c)
{
    return isWordStart(c) || (c >= '0' && c <= '9');
}

static int isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The identifier at text[i..end), its length; 0 when none starts there.
static size_t wordAt(const char *text, size_t i, size_t end)
{
    size_t n = 0;
    if (i < end && isWordStart((unsigned char)text[i]))
        for (n = 1; i + n < end && isWordChar((unsigned char)text[i + n]);)
            n++;
    return n;
}

// Append length bytes to out at *o; 0 when they do not fit.
static int put(char *out, size_t size, size_t *o, const char *text, size_t length)
{
    if (*o + length >= size)
        return 0;
    memcpy(out + *o, text, length);
    *o += length;
    out[*o] = '\0';
    return 1;
}

int normalizeRefName(const char *text, size_t length, char *out, size_t size)
{
    size_t i = 0, o = 0;
    if (size == 0)
        return 0;
    out[0] = '\0';
    // A leading "::" names the global scope, where an unqualified name
    // is looked for anyway.
    if (length >= 2 && text[0] == ':' && text[1] == ':')
        i = 2;
    for (;;) {
        size_t tilde = i < length && text[i] == '~' ? 1 : 0;
        size_t n = wordAt(text, i + tilde, length);
        if (n == 0)
            return 0;
        int isOperator = !tilde && n == 8 && memcmp(text + i, "operator", 8) == 0;
        if (!put(out, size, &o, text + i, tilde + n))
            return 0;
        i += tilde + n;
        if (isOperator) {
            while (i < length && isBlank(text[i]))
                i++;
            size_t w = wordAt(text, i, length);
            if (w > 0) {
                // "operator new", "operator delete[]", "operator bool".
                if (!put(out, size, &o, " ", 1) || !put(out, size, &o, text + i, w))
                    return 0;
                i += w;
                while (i < length && isBlank(text[i]))
                    i++;
                if (i + 1 < length && text[i] == '[' && text[i + 1] == ']') {
                    if (!put(out, size, &o, "[]", 2))
                        return 0;
                    i += 2;
                }
            } else {
                const char *const *op = OperatorTokens;
                for (; *op != NULL; op++) {
                    size_t k = strlen(*op);
                    if (i + k <= length && memcmp(text + i, *op, k) == 0)
                        break;
                }
                if (*op == NULL || !put(out, size, &o, *op, strlen(*op)))
                    return 0;
                i += strlen(*op);
            }
            // An operator's name ends the qualified name.
            return i == length;
        }
        if (i == length)
            return 1;
        if (tilde || i + 2 > length || text[i] != ':' || text[i + 1] != ':')
            return 0;
        if (!put(out, size, &o, "::", 2))
            return 0;
        i += 2;
    }
}

int addRefNames(const char *parameter)
{
    const char *p = parameter;
    for (;;) {
        const char *start = p;
        while (*p != '\0' && *p != ',')
            p++;
        // Room for the longest name a tag holds, with its qualifiers.
        char name[1024];
        if (!normalizeRefName(start, (size_t)(p - start), name, sizeof name)) {
            // Quoted as every word the user gave: no byte reaches the
            // terminal raw.
            size_t n = (size_t)(p - start) < 160 ? (size_t)(p - start) : 160;
            char *quoted = quotedSpan(start, n);
            static char message[1024];
            snprintf(message, sizeof message,
                     "--refs: Not an identifier, operator or qualified name: %s",
                     quoted != NULL ? quoted : "");
            free(quoted);
            return printUsage(message);
        }
        // A name given twice (by RIVOR and the command line, or as "::a"
        // and "a") is asked for once: its occurrences are printed once.
        int known = 0;
        for (unsigned i = 0; i < Option.refs.count && !known; i++)
            known = strcmp(Option.refs.list[i], name) == 0;
        if (!known) {
            char **list =
                (char **)reallocOrDie(Option.refs.list, (Option.refs.count + 1) * sizeof *list);
            char *copy = strdup(name);
            if (copy == NULL)
                dieOutOfMemory();
            list[Option.refs.count++] = copy;
            Option.refs.list = list;
        }
        if (*p == '\0')
            return RUN_ON;
        p++;
    }
}

void freeRefNames(void)
{
    for (unsigned i = 0; i < Option.refs.count; i++)
        free(Option.refs.list[i]);
    free(Option.refs.list);
    Option.refs.list = NULL;
    Option.refs.count = 0;
}
