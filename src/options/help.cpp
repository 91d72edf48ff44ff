// src/options/help.cpp: the texts through which rivor describes itself,
// and the two routines that print them and end the program.
#include "options/options.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

// RIVOR_VERSION comes from the build, so the banner follows the project.
static const char Banner[] = "rivor " RIVOR_VERSION;

// The second line starts under the first '[' of the first.
static const char Usage[] =
    "Usage: rivor [-aBdFnNsStTuwWx] [-{f|o} name] [-h list] [-i [+-=]types]\n"
    "             [-I list] [-L file] [--help] file(s)";

// Optional features compiled into this build, shown after the banner as
// " (+name, +name)".  This build has none.
static const char *const Features[] = {
    NULL
};

// The short help of every usage error; the printer adds the newlines.
static const char *const Help[] = {
    "    --help     Prints a more detailed help message.",
    "    -a         Append tags to existing tag file.",
    "    -B         Use backward searching patterns (?...?).",
    "    -f <name>  Name for output tag file (default \"tags\").",
    "    -F         Use forward searching patterns (/.../) (default).",
    "    -h <list>  List of header file extensions (default \".h.H.hpp.hxx.h++\").",
    "    -i <types> List of tag types to include [defgptvPS] (default \"=defgtvS\").",
    "    -I <list>  List of tokens to ignore is read from command line or file.",
    "    -L <file>  List of source file names are read from specified file.",
    "    -n         Use line numbers in tag file instead of search patterns.",
    "    -N         Use search patterns in tag file instead of line numbers.",
    "    -o <name>  Alternative for -f.",
    "    -u         Unsorted; do not sort tags. Disables duplicate tag warnings.",
    "    -w         Exclude warnings about duplicate tags (default).",
    "    -W         Generate warnings about duplicate tags.",
    "    -x         Print tabular cross reference file to standard output.",
    "    -[dsStT]   Backward compatibility options. See --help for more info.",
    NULL
};
static_assert(sizeof Help / sizeof Help[0] == 17 + 1, "Help: 17 lines");

// The long help of -? and --help; it does not repeat the short help.
static const char *const LongHelp[] = {
    "    -a   Append the tags to an existing tag file.",
    "    -B   Use backward searching patterns (?...?).",
    "    -f <name>",
    "         Output tags to the specified file (default is \"tags\").",
    "         If specified as \"-\", tags are written to standard output.",
    "    -F   Use forward searching patterns (/.../) (default).",
    "    -h <list>",
    "         Specifies a list of file extensions used for headers.",
    "         The default list is \".h.H.hpp.hxx.h++\".",
    "    -i <types>",
    "         Specifies the list of tag types to include in the output file.",
    "         \"Types\" is a group of letters designating the types of tags",
    "         affected. Each letter or group of letters may be preceded by",
    "         either a '+' sign (default, if omitted) to add it to those already",
    "         included, a '-' sign to exclude it from the list (e.g. to exclude",
    "         a default tag type), or an '=' sign to include its corresponding",
    "         tag type at the exclusion of those not listed. A space separating",
    "         the option letter from the list is optional. The following tag",
    "         types are supported:",
    "            d   macro definitions",
    "            e   enumerated values (values inside enum{...})",
    "            f   function and method definitions",
    "            g   enum/struct/union tags (or new C++ types)",
    "            p   external function prototypes",
    "            t   typedefs",
    "            v   variable declarations",
    "         In addition, the following two modifiers are accepted:",
    "            P   prefix static tags with \"filename:\" (Elvis style).",
    "            S   include static tags (special case of above types)",
    "         The default value of list is \"=defgtvS\" (i.e all tag types",
    "         except for function prototypes; include static tags but do not",
    "         prefix them).",
    "    -I <list | file>",
    "         A list of tokens to ignore is read from either the command line,",
    "         or the specified file (if leading character is '.', '/', or '\\').",
    "         Particularly useful when a function definition or declaration",
    "         contains some special macro before the parameter list.",
    "    -L <file>",
    "         A list of source file names are read from the specified file.",
    "         If specified as \"-\", then standard input is read.",
    "    -n   Use line numbers in tag file instead of search patterns.",
    "    -N   Use search patterns in tag file instead of line numbers.",
    "    -o   Alternative for -f.",
    "    -u   Unsorted; do not sort tags. Disables warnings for duplicate tags",
    "    -w   Exclude warnings about duplicate tags (default).",
    "    -W   Generate warnings about duplicate tags.",
    "    -x   Print a tabular cross reference file to standard output.",
    "",
    "  The following tag control options are accepted only for backwards",
    "  compatibility with other versions of rivor and (except for -s) are",
    "  selected by default in this version. Use of the -i option is preferred.",
    "    -d   Include macro definitions (equiv. to -i+d).",
    "    -s   Include static tags prefixed by \"filename:\" (equiv. to -i+SP).",
    "    -S   Include static tags without filename prefix (equiv. to -i+S-P).",
    "    -t   Include typedefs (equiv. to -i+t).",
    "    -T   Include typedefs and enum/struct/union tags (equiv. to -i+gt).",
    NULL
};
static_assert(sizeof LongHelp / sizeof LongHelp[0] == 56 + 1, "LongHelp: 56 lines");

// Banner, features, usage: the same heading for both printers.
static void printHeading(FILE *out)
{
    fputs(Banner, out);
    if (Features[0] != NULL) {
        fputs(" (", out);
        for (int i = 0; Features[i] != NULL; i++)
            fprintf(out, "%s+%s", i > 0 ? ", " : "", Features[i]);
        fputc(')', out);
    }
    fputc('\n', out);
    fputs(Usage, out);
    fputc('\n', out);
}

static void printLines(FILE *out, const char *const *lines)
{
    for (; *lines != NULL; lines++) {
        fputs(*lines, out);
        fputc('\n', out);
    }
}

void printUsage(const char *error)
{
    printHeading(stderr);
    printLines(stderr, Help);
    if (error != NULL) {
        fprintf(stderr, "\nError: %s\n", error);
        fputc('\n', stderr);
    }
    exit(1);
}

void printLongHelp(void)
{
    printHeading(stdout);
    printLines(stdout, LongHelp);
    exit(0);
}
