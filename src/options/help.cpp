// src/options/help.cpp: the texts through which rivor describes itself,
// and the two routines that print them and end the program.
#include "options/options.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

// RIVOR_VERSION comes from the build, so the banner follows the project.
int UsageStatus = 1;

// The compiler joins the two adjacent literals, so RIVOR_VERSION has to expand to a quoted string;
// a bare number would not build. With "1.2" the array would hold "rivor 1.2". The text carries no
// newline: printHeading may still add the features on the same line, and printVersion ends the
// line itself.
static const char Banner[] = "rivor " RIVOR_VERSION;

// The second and third lines start under the first '[' of the first.
static const char Usage[] =
    "Usage: rivor [-aBdFnNRrsStTuwWxX] [-{f|o} name] [-h list] [-i [+-=]types]\n"
    "             [-I list] [-L file] [--exclude=pattern] [--no-ignore] [--update]\n"
    "             [--refs=name,... [--locals]] [--help] [--version]\n"
    "             [--] [file | directory]...";

// Optional features compiled into this build, shown after the banner as
// " (+name, +name)".  This build has none.
static const char *const Features[] = {
    NULL
};

// The short help of every usage error; the printer adds the newlines.
static const char *const Help[] = {
    "  -a, --append          Append tags to an existing tag file.",
    "  -B, --backward        Use backward searching patterns (?...?).",
    "  -f, --output=<name>   Name of the tag file (default \"tags\"; \"-\": stdout).",
    "  -F, --forward         Use forward searching patterns (/.../) (default).",
    "  -h, --headers=<list>  Header file extensions (default \".h.H.hpp.hxx.h++\").",
    "  -i, --types=<types>   Types to include [defgmnptvPSq] (default \"=defgtvS\").",
    "  -I, --ignore=<list>   Tokens to ignore, listed or read from a file.",
    "  -L, --list=<file>     Read the names of the source files from a file.",
    "  -n, --line-numbers    Locate tags by line numbers, not search patterns.",
    "  -N, --patterns        Locate tags by search patterns, not line numbers.",
    "  -o <name>             Alternative for -f.",
    "  -R, -r, --recurse     Tag the C and C++ files below each directory (\".\").",
    "      --exclude=<pat>   Leave out of -R what matches the shell pattern.",
    "      --no-ignore       Leave out of -R nothing that .gitignore names.",
    "      --refs=<names>    Print every use of the names in code, as grep -n does.",
    "      --locals          With --refs, the locals and parameters of the names too.",
    "  -u, --unsorted        Do not sort tags. Disables duplicate tag warnings.",
    "      --update          Replace the tags of the files named in the tag file.",
    "  -w, --no-warnings     Exclude warnings about duplicate tags (default).",
    "  -W, --warnings        Generate warnings about duplicate tags.",
    "  -x, --xref            Print a cross reference listing to standard output.",
    "  -X, --extended        Extended tag lines: kind, line, scope, signature.",
    "  -[dsStT]              Tag control letters. See --help for more info.",
    "      --help            Print a more detailed help message.",
    "      --version         Print the version.",
    NULL
};
// The 26 elements are 25 texts and the closing NULL. A comma lost between two rows would join them
// into one string without an error, and a lost NULL would send printLines past the end of the
// table; either one changes the count and stops the build here. A line added to the help has to
// raise the 25.
static_assert(sizeof Help / sizeof Help[0] == 25 + 1, "Help: 25 lines");

// The long help of -? and --help; it does not repeat the short help.
static const char *const LongHelp[] = {
    "  Options and names may come in any order; \"--\" ends the options.",
    "  A long option may be shortened to any prefix that names it alone,",
    "  and takes its parameter as --name=value or as --name value.",
    "",
    "  -a, --append",
    "       Append the tags to an existing tag file. A file whose header",
    "       says the options that shaped its lines (-X, -i, -n, -N, -B)",
    "       gets lines of that form; another given is an error.",
    "  -B, --backward",
    "       Use backward searching patterns (?...?).",
    "  -f <name>, --output=<name>",
    "       Output tags to the specified file (default is \"tags\").",
    "       If specified as \"-\", tags are written to standard output.",
    "  -F, --forward",
    "       Use forward searching patterns (/.../) (default).",
    "  -h <list>, --headers=<list>",
    "       Specifies a list of file extensions used for headers.",
    "       The default list is \".h.H.hpp.hxx.h++\".",
    "  -i <types>, --types=<types>",
    "       Specifies the list of tag types to include in the output file.",
    "       \"Types\" is a group of letters designating the types of tags",
    "       affected. Each letter or group of letters may be preceded by",
    "       either a '+' sign (default, if omitted) to add it to those already",
    "       included, a '-' sign to exclude it from the list (e.g. to exclude",
    "       a default tag type), or an '=' sign to include its corresponding",
    "       tag type at the exclusion of those not listed. A space separating",
    "       the option letter from the list is optional. The following tag",
    "       types are supported:",
    "          d   macro definitions",
    "          e   enumerated values (values inside enum{...})",
    "          f   function and method definitions",
    "          g   enum/struct/union tags (or new C++ types)",
    "          m   struct, union and class members (off by default)",
    "          n   namespace definitions (off by default)",
    "          p   external function prototypes",
    "          t   typedefs",
    "          v   variable declarations",
    "       In addition, the following modifiers are accepted:",
    "          P   prefix static tags with \"filename:\" (Elvis style).",
    "          S   include static tags (special case of above types)",
    "          q   add a line named \"scope::name\" for each tag in a scope.",
    "       The default value of list is \"=defgtvS\" (i.e all tag types",
    "       except for function prototypes; include static tags but do not",
    "       prefix them).",
    "  -I <list | file>, --ignore=<list | file>",
    "       A list of tokens to ignore is read from either the command line,",
    "       or the specified file (if leading character is '.', '/', or '\\').",
    "       Particularly useful when a function definition or declaration",
    "       contains some special macro before the parameter list.",
    "  -L <file>, --list=<file>",
    "       A list of source file names are read from the specified file.",
    "       If specified as \"-\", then standard input is read.",
    "  -n, --line-numbers",
    "       Use line numbers in tag file instead of search patterns.",
    "  -N, --patterns",
    "       Use search patterns in tag file instead of line numbers.",
    "  -o <name>",
    "       Alternative for -f.",
    "  -R, -r, --recurse",
    "       Walk each directory named (the current one when none is) and tag",
    "       the files whose names end in .c .h .cc .cpp .cxx .c++ .C .hh .hpp",
    "       .hxx .h++ .H or an extension of -h. Directories whose names begin",
    "       with '.' (.git, .hg, .svn) are skipped, symbolic links below the",
    "       directories named are passed over without a word, and what the",
    "       .gitignore files (in a git work tree), .git/info/exclude and",
    "       .ignore files name is left out, as git does. The file names are",
    "       written relative to the tag file's directory.",
    "  --exclude=<pattern>",
    "       Leave out of the walk of -R every file and directory whose name,",
    "       or whose path from the directory named, matches the shell pattern.",
    "       May be given more than once.",
    "  --no-ignore",
    "       Read no ignore file in the walk of -R.",
    "  --refs=<name[,name...]>",
    "       Write no tag file: print on standard output every use of the names",
    "       in code, one line each, \"FILE:LINE:COLUMN: ROLE in FUNCTION: LINE\",",
    "       ROLE being def, decl, call, member or use. Comments, strings and",
    "       the #if 0 branches hold none. A name may be qualified",
    "       (Class::name) or an operator's. May be given more than once. With",
    "       -x the lines are those of the listing; -X qualifies the function.",
    "  --locals",
    "       With --refs, print also the uses of a local variable or parameter",
    "       of a name asked for (ROLE local), which are left out by default.",
    "  -u, --unsorted",
    "       Unsorted; do not sort tags. Disables warnings for duplicate tags.",
    "  --update",
    "       Replace in the existing tag file the lines of the files named",
    "       (or walked with -R) by their new tags, and drop those of a file",
    "       named that is gone; every other line is kept as it is.",
    "  -w, --no-warnings",
    "       Exclude warnings about duplicate tags (default).",
    "  -W, --warnings",
    "       Generate warnings about duplicate tags.",
    "  -x, --xref",
    "       Print a tabular cross reference file to standard output.",
    "  -X, --extended",
    "       Write the extended tag line: after the locator ';\"', the kind",
    "       letter, line:N, the scope (class:A::B), access:, file: for static",
    "       tags and signature: for functions. The file starts with !_TAG_",
    "       lines that say its format.",
    "  --help",
    "       Print this help.",
    "  --version",
    "       Print the version.",
    "",
    "  The following tag control letters set what an -i list sets; -i is",
    "  the more general. All but -s are selected by default.",
    "  -d, --macros",
    "       Include macro definitions (equiv. to -i+d).",
    "  -s, --static-prefix",
    "       Include static tags prefixed by \"filename:\" (equiv. to -i+SP).",
    "  -S, --statics",
    "       Include static tags without filename prefix (equiv. to -i+S-P).",
    "  -t, --typedefs",
    "       Include typedefs (equiv. to -i+t).",
    "  -T, --type-tags",
    "       Include typedefs and enum/struct/union tags (equiv. to -i+gt).",
    "",
    "  Exit status: 0 when the run ends normally, also when some of the files",
    "  named are missing; 1 on an error, and when no file named could be read,",
    "  in which case an existing tag file is left as it was. With --refs,",
    "  as grep: 0 when a line was printed, 1 when none was, 2 on an error.",
    NULL
};
// The same guard for the long table, where the "" rows count as lines too. It checks the number of
// rows, not their content: Usage, Help and LongHelp are separate texts, so a new or changed option
// has to be brought into each of them by hand.
static_assert(sizeof LongHelp / sizeof LongHelp[0] == 122 + 1, "LongHelp: 122 lines");

// Banner, features, usage: the same heading for both printers.
static void printHeading(FILE *out)
{
    // Written with fputs, not as a format, so a percent sign in the version text would come out as
    // it stands.
    fputs(Banner, out);
    // The first slot tells whether the list is empty. With NULL there, as in this build, the
    // brackets are skipped and the line is the banner alone.
    if (Features[0] != NULL) {
        fputs(" (", out);
        // The separator goes before each name but the first, so entries "a" and "b" would give "
        // (+a, +b)" with no comma left at the end. The loop has no count to go by and stops at the
        // NULL, which has to stay last when a feature is added.
        for (int i = 0; Features[i] != NULL; i++)
            fprintf(out, "%s+%s", i > 0 ? ", " : "", Features[i]);
        fputc(')', out);
    }
    // Ends the banner line with or without features. Usage must begin in the first column, or its
    // continuation lines would no longer stand under the first '['.
    fputc('\n', out);
    // The text holds the newlines between its four lines but none after the last, so the fputc
    // that follows closes it.
    fputs(Usage, out);
    fputc('\n', out);
}

// Prints a table of lines up to its NULL. The array's size is lost when it is passed as a pointer,
// so the NULL is the only thing that ends the loop; a table without one must not be passed. Only
// the local pointer moves, and the table stays unchanged.
static void printLines(FILE *out, const char *const *lines)
{
    // The test is on the pointer, not on the text: a "" row in LongHelp is a valid string and
    // prints as a blank line, while NULL ends the table.
    for (; *lines != NULL; lines++) {
        fputs(*lines, out);
        // fputs, unlike puts, adds no newline, and the rows carry none of their own.
        fputc('\n', out);
    }
}

// Prints the heading and the short help on stderr, which keeps them out of tags or listings
// written to standard output. It does not end the program itself: it returns the status, and the
// caller has to pass that on. A null error is allowed and gives the help without a message.
int printUsage(const char *error)
{
    printHeading(stderr);
    printLines(stderr, Help);
    // The message comes after the help because about thirty lines go before it: one of banner,
    // four of usage and 25 of help. Printed first, it could scroll out of view on a small
    // terminal.
    if (error != NULL) {
        // The message is an argument of %s and not the format itself, so a percent sign in it is
        // printed literally. The leading newline sets it off from the last help line, and the
        // fputc below leaves a blank line after it.
        fprintf(stderr, "\nError: %s\n", error);
        fputc('\n', stderr);
    }
    // Read at the moment of return, so a value stored in UsageStatus before the call is the one
    // handed back; otherwise it is the initial 1. The long help promises 2 for an error under
    // --refs, which a constant 1 here could not give.
    return UsageStatus;
}

// Prints the banner alone, without printHeading, so neither the features nor the usage appear and
// the output is a single line. It goes to stdout with status 0, since a version that was asked for
// is a result and not an error.
int printVersion(void)
{
    fputs(Banner, stdout);
    fputc('\n', stdout);
    return 0;
}

// Help that was asked for is normal output: it goes to stdout, where it can be piped into a pager,
// and the status is 0. printUsage differs in using stderr, the short table and UsageStatus.
int printLongHelp(void)
{
    printHeading(stdout);
    // LongHelp takes the place of the short table here and is not added to it, so an option
    // described only in Help would be missing from this output.
    printLines(stdout, LongHelp);
    return 0;
}
