// src/parse/declarator.cpp: what a word or a parenthesised group makes of
// the statement.  Keywords, annotation macros, parameter lists, old-style
// parameter declarations and what follows a declarator are told apart here.
#include "parse/parse_int.h"

#include <string.h>

#include "input/input.h"
#include "options/options.h"

// The characters an operator's symbol is made of.
static int isOperatorChar(int c)
{
    return c != -1 && strchr("+-*/%^&|~!=<>,[]", c) != NULL;
}

// Read the symbol of an operator function after the word operator, up to
// the '(' of its parameter list, and append it to name, which holds
// "operator": "operator==", "operator()", "operator[]".  An operator named
// by a word ("operator new", "operator bool", a literal suffix) gets no
// name: name is emptied; where scopes are followed it is named by its
// words, as a class body declares it: "operator bool", "operator new[]".
static void readOperatorSymbol(ScanInfo *scan, char *name)
{
    int n = (int)strlen(name);
    int c = nextNonWhite(scan);
    if (isWordStart(c) && whereOf(scan) != NULL) {
        int blank = 1;
        // A type is made of words, "::", pointers, references, template
        // arguments and "[]" ("operator new[]"); anything else ("operator
        // x = 1", a byte past ASCII) makes no name a tag line could hold.
        int typeLike = 1;
        while (c != '(' && c != ';' && c != '{' && c != '}' && c != -1 && c != CPP_STRING) {
            if (isWhite(c)) {
                blank = 1;
            } else {
                if (!isWordChar(c) && strchr(":*&<>,[]", c) == NULL)
                    typeLike = 0;
                if (n + 2 < TAG_NAME_MAX) {
                    if (blank && isWordChar(c) && isWordChar((unsigned char)name[n - 1]))
                        name[n++] = ' ';
                    name[n++] = (char)c;
                    blank = 0;
                }
            }
            c = cppGetc(scan);
        }
        name[c == CPP_STRING || !typeLike ? 0 : n] = '\0';
        cppUngetc(scan, c);
        return;
    }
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

// A word that may be an annotation macro: a macro's name, or one of the
// implementation's own namespace.
static int isAnnotationWord(const char *s)
{
    return s[0] == '_' || isMacroName(s);
}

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
static GroupShape nameListShape(ScanInfo *scan, int *closed, TagToken *last)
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
                readWord(scan, c, last);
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

// The group of shape just read after the current name, and followed by
// the character d, is a macro call that annotates the declarator before
// it: "int count_ GUARDED_BY(mu_);", "Mutex mu ACQUIRED_AFTER(a, b);",
// "int c GUARDED_BY(mu) = 0;", "int d GUARDED_BY(mu){3};", and so is one
// after it.  What the group holds are names or an expression, not the
// declarations of a parameter list.  The declarator follows a type, is no
// macro's name nor the implementation's ("static __initdata LIST_HEAD(x);"
// declares x), and is qualified only after a type ("const data::size_t
// MAX(1);" is MAX with its initializer, "int D::s GUARDED_BY(mu) = 0;"
// defines s); the type is no macro that stands for a storage
// class ("EXTERN u8 INIT_GLOBAL(x, 0);").  In a typedef the macro makes
// the name ("typedef R CAT(P, n);").  And the statement is short: lines of
// assembler in a header never end in ';' and read as one long statement,
// in which "movq PER_CPU_VAR(x), %rdx" is no declaration.
enum { DECLARATION_WORDS_MAX = 12 };
static int annotatesDeclarator(const StatementInfo *st, GroupShape shape, int d)
{
    if (shape != GROUP_NAMES && shape != GROUP_VALUES)
        return 0;
    if (!(d == ';' || d == ',' || d == '=' || d == '{' || d == ':' || d == '_' ||
          (d >= 'A' && d <= 'Z')))
        return 0;
    // One capital is a template's parameter, or an assembler's operator
    // ("ldil L%(OFFSET), %r1"), sooner than a macro.
    const char *macro = st->slot[st->slotIndex].name;
    if (st->storage == STORAGE_TYPEDEF || st->prevToken != TOKEN_NAME || macro[1] == '\0' ||
        !isMacroName(macro))
        return 0;
    if (st->annotated)
        return 1;
    // Of a qualified declarator the name the macro's pushed out of the
    // slots is its qualifier ("D" of "int D::s"), which names no macro.
    const int qualified = st->qualifiedNames == st->names - 1;
    if (st->prev2Token != TOKEN_NAME ||
        (st->prev3Token != TOKEN_NAME && st->prev3Token != TOKEN_KEYWORD) ||
        (qualified ? !st->typedQualified : st->lostMacroName) ||
        st->names > DECLARATION_WORDS_MAX)
        return 0;
    const char *declarator = st->slot[st->slotIndex ^ 1].name;
    return declarator[0] != '\0' && declarator[0] != '_' && !isKeyword(declarator) &&
           !isMacroName(declarator);
}

// The word w, read after a group and followed by the character c (not yet
// pushed back), begins a new statement: the group was a macro call
// standing as a statement of its own ("DEFINE_LOCK(a)" without ';').
static ParenResult restartStatement(ScanInfo *scan, StatementInfo *st, const TagToken *w, int c)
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

// "public:", "protected:" or "private:" in a class, struct or union body
// sets the access of the members after it.  The word itself goes on as it
// would without the label.
static void noteAccessLabel(ScanInfo *scan, const char *name)
{
    TagAccess access = strcmp(name, "public") == 0      ? ACCESS_PUBLIC
                       : strcmp(name, "protected") == 0 ? ACCESS_PROTECTED
                       : strcmp(name, "private") == 0   ? ACCESS_PRIVATE
                                                        : ACCESS_NONE;
    ScopeStack *where = whereOf(scan);
    if (access == ACCESS_NONE || where == NULL)
        return;
    int c = nextNonWhite(scan);
    cppUngetc(scan, c);
    if (c == ':')
        scopeSetAccess(where, access);
}

// The reserved word just read is a member's name, not an annotation after
// one: members are tagged, the body is a struct, union or class, and only
// a type stands before it, as the one name of the statement so far or a
// qualified one ("__u32 __reserved;", "std::string _M_s;"; but "spinlock_t
// lock ____cacheline_aligned;").
static int namesMember(const ScanInfo *scan, const StatementInfo *st)
{
    const ScopeStack *where = whereOf(scan);
    if (!Option.include.members || where == NULL || !where->levels[where->depth].record)
        return 0;
    return st->prev2Token != TOKEN_NAME ||
           (st->qualifierLength > 0 && st->qualifiedSlot == (st->slotIndex ^ 1));
}

// Classify the word just read into the current slot, with its line; 0 when
// the input ends inside a group that belongs to the word.
int analyzeIdentifier(ScanInfo *scan, StatementInfo *st)
{
    TagToken *slot = &st->slot[st->slotIndex];
    const char *name = slot->name;

    if (name[0] == 'p' && Option.extended)
        noteAccessLabel(scan, name);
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
        st->storage != STORAGE_TYPEDEF && !isReservedTypeName(st->slot[st->slotIndex ^ 1].name) &&
        !namesMember(scan, st)) {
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
            // In C "class" is a name, as in X11's "int class;".
            if (k->value == DECL_CLASS && st->declaration == DECL_NONE && namesMember(scan, st) &&
                !whereOf(scan)->cplusplus) {
                int c = nextNonWhite(scan);
                cppUngetc(scan, c);
                if (c == ';' || c == ',' || c == '[' || c == ':')
                    break;
            }
            // "enum class E" and "enum struct E" declare an enum; in
            // "struct class" the word is C's tag name.
            if (st->declaration == DECL_ENUM && (k->value == DECL_CLASS || k->value == DECL_STRUCT)) {
                st->scopedEnum = 1;
                return 1;
            }
            if (k->value == DECL_CLASS &&
                (st->declaration == DECL_STRUCT || st->declaration == DECL_UNION))
                break;
            st->declaration = (DeclarationType)k->value;
            if (k->value == DECL_NONE)
                st->typeKeyword = st->names;  // "int", "char", "void"
            if (k->value == DECL_USING)
                noteCplusplus(scan);
            return 1;
        case SET_STORAGE:
            st->storage = (StorageClass)k->value;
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
                noteCplusplus(scan);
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
    return 1;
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
static ParenResult skipParameterDeclarations(ScanInfo *scan, StatementInfo *st, const TagToken *w)
{
    TagToken last = *w;
    for (;;) {
        int c = cppGetc(scan);
        if (isWordStart(c)) {
            readWord(scan, c, &last);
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
            readWord(scan, c, &last);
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

// After "f(...) =": "= 0" (in a body: only members are pure), "= default"
// and "= delete" complete a function declarator, and are read; anything
// else is an initializer, and the group was a macro's arguments
// ("DEFINE_LSM(name) = { ... };"): it is skipped like any initializer, and
// the token that ends it is set.
static ParenResult skipPureOrInitializer(ScanInfo *scan, StatementInfo *st, int level)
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
static ParenResult postParams(ScanInfo *scan, StatementInfo *st, int level, int c, int lineStart,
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
        readWord(scan, c, &w);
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

// After the first word of a group, ':' ahead: read "::", and more names
// and "::", up to a '*'.  1 when the '*' ends them: the group opens a
// pointer to a member, "(A::B::*"; 0, the rest left to be skipped, when
// anything else does.
static int skipMemberPointerClass(ScanInfo *scan)
{
    for (;;) {
        if (cppGetc(scan) != ':' || cppGetc(scan) != ':')
            return 0;
        int c = nextNonWhite(scan);
        if (c == '*')
            return 1;
        if (!isWordStart(c)) {
            cppUngetc(scan, c);
            return 0;
        }
        char word[TAG_NAME_MAX + 1];
        readWord(scan, c, word);
        c = nextNonWhite(scan);
        cppUngetc(scan, c);
        if (c != ':')
            return 0;
    }
}

// A parenthesised group, its '(' read, and what follows it, at block level
// level.  The token is set as the result says.
static ParenResult analyzeGroup(ScanInfo *scan, StatementInfo *st, int level)
{
    // The '(' was the last byte read: where the signature starts.
    const long start = fileOffset(scan) - 1;
    int c = nextNonWhite(scan);
    GroupShape shape = GROUP_PARAMS;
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
        int after = readWord(scan, c, &inner);
        haveInner = !isLiteralPrefix(inner.name, after);
        last = inner;
        if (!haveInner) {
            shape = GROUP_VALUES;  // the prefix of a literal: L"x"
        } else if (after == ':') {
            if (skipMemberPointerClass(scan)) {
                // "void (Table::*handler)(int);" declares handler, like
                // "(*handler)"; the class only qualifies the pointer.
                st->gotName = 0;
                st->funcPointer = 1;
                return PAREN_NONE;
            }
            shape = GROUP_PARAMS;  // "(std::string s)"
        } else if (!isKeyword(inner.name)) {
            shape = nameListShape(scan, &closed, &last);
        }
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
    if (Option.extended) {
        st->argsStart = start;
        st->argsEnd = fileOffset(scan);
    }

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
    if (annotatesDeclarator(st, shape, d)) {
        // "int count_ GUARDED_BY(mu_);": the name before the macro is the
        // one declared.
        dropAnnotation(st);
        st->annotated = 1;
        return PAREN_NONE;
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
int analyzeParens(ScanInfo *scan, StatementInfo *st, int level)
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
        case PAREN_FAILED:
            return 0;
        }
    }
}
