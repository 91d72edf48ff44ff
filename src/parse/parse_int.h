// src/parse/parse_int.h: the statement record and the token reader, shared
// by the two files of the analysis.
#ifndef RIVOR_PARSE_INT_H
#define RIVOR_PARSE_INT_H

#include "input/input.h"
#include "output/output.h"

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
    int storage;      // a StorageClass
    int declaration;  // a DeclarationType
    int token;        // type of the token read last
    int prevToken;    // the one reported before it
    int prev2Token;   // and the one before that
    int funcPointer;  // the "(*name)" form was seen
    int gotName;      // the current slot holds this statement's last name
    int inEnumBody;   // between the braces of an enum
    int slotIndex;    // 0 or 1: the current name slot
    TagToken slot[2];
};

// Bodies nested deeper than this are skipped like any other brace block,
// so that a hostile file cannot exhaust the stack.
enum { MAX_NESTED_BODIES = 1000 };

// Where the analysis of one file puts its tags; the scan's owner record.
struct ParseTarget {
    TagSink *sink;
    TagOrigin origin;
    int defaultScope;  // of macros, type tags, enumerated values, typedefs
    int noteLines;     // the writer wants to know of repeated lines
};

// Scan from block level `level`, a body opened by the DeclarationType
// `body` (DECL_NONE at file level); 1 when the level ended normally, 0 when
// the scan failed.
int createTags(ScanInfo *scan, int level, int body);
// Put the record into its state at the start of a statement.
void initStatement(StatementInfo *st);
// Read one significant token of the statement; 0 on failure.
int nextToken(ScanInfo *scan, StatementInfo *st, int level);
// 1 when word is in the keyword table.
int isKeyword(const char *word);

#endif
