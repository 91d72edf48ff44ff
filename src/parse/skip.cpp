// src/parse/skip.cpp: the skippers of bracketed groups.  Parameter lists,
// array bounds, template arguments, initializers, member initializers and
// bodies are read past to the character that closes them.
#include "parse/parse_int.h"

#include "input/input.h"

// Skip to the character that closes pair[0], which has been read; 0 at end
// of input.  In retry mode a brace block across which the conditional level
// changes is no longer counted: it ends at the next '}' in column one.
static constexpr ByteClass ParenPlain = plainBytes("()");
static constexpr ByteClass BracketPlain = plainBytes("[]");
static constexpr ByteClass BracePlain = plainBytes("{}");
static constexpr ByteClass InitializerPlain = plainBytes(";,([{}<>");
static constexpr ByteClass AnglePlain = plainBytes("<>()[];{}", 1);

int skipToMatch(ScanInfo *scan, const char *pair)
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
int skipAngles(ScanInfo *scan)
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
int skipGroupIfAny(ScanInfo *scan)
{
    int c = nextNonWhite(scan);
    if (c == '(')
        return skipToMatch(scan, "()");
    cppUngetc(scan, c);
    return 1;
}

// A constructor's member initializers after the ':' that follows its
// parameter list, up to the '{' of the body.  A '{' right after a name or a
// template's '>' is a member's braced initializer ("m_{2}"); after a ')'
// or '}' it opens the body.  The body's '{' (or a ';' or '}') is pushed
// back; 0 at end of input.
int skipMemberInitializers(ScanInfo *scan)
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
int skipTrailingReturn(ScanInfo *scan)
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

// An initializer after '=': up to the ',' or ';' that ends the declarator,
// or the '}' that ends an enum body.  0 at end of input.  A '<' with a name
// right behind it opens template arguments ("trait<_Tp, _Up>::value"),
// whose commas end nothing; "a < b" and "<<" are operators.  In the type
// of an alias declaration ("using Name = type;") no comma ends anything.
int skipInitializer(ScanInfo *scan, StatementInfo *st)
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
            // Where scopes are followed, so is a list whose '<' ends its
            // line, as long template arguments are laid out.
            if (isWordStart(c) || c == ':' || (c == '\n' && whereOf(scan) != NULL))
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
