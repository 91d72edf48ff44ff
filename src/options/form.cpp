// src/options/form.cpp: the form of a tag file's lines, as the options
// that shape them say it: written into a file's header, and taken from
// there by a run that adds to the file, so that one file holds one form.
#include "options/options.h"

#include <stdio.h>
#include <string.h>

// ORDER IncludeFlags: the -i letter of each flag.
static const struct {
    char letter;
    int IncludeFlags::*flag;
} IncludeLetters[] = {
    { 'd', &IncludeFlags::macros },     { 'e', &IncludeFlags::enumValues },
    { 'f', &IncludeFlags::functions },  { 'g', &IncludeFlags::typeTags },
    { 'p', &IncludeFlags::prototypes }, { 't', &IncludeFlags::typedefs },
    { 'v', &IncludeFlags::variables },  { 'P', &IncludeFlags::prefix },
    { 'S', &IncludeFlags::statics },    { 'm', &IncludeFlags::members },
    { 'n', &IncludeFlags::namespaces }, { 'q', &IncludeFlags::qualified },
};
static_assert(sizeof IncludeLetters / sizeof IncludeLetters[0] == sizeof(IncludeFlags) / sizeof(int),
              "IncludeLetters out of step");

// The changes are kept so that they can be made again to a tag file's
// list: "-a -i+p" onto a file of "-i=defgtvSmq" asks for "defgptvSmq".
void noteIncludeEdit(const char *list)
{
    if (Option.includeEdits.count < MAX_INCLUDE_EDITS)
        Option.includeEdits.list[Option.includeEdits.count] = list;
    Option.includeEdits.count++;
}

// The shaping options of one form.
struct Form {
    int extended;
    IncludeFlags include;
    LocateMode locate;
    int backward;
};

static Form currentForm(void)
{
    return Form{ Option.extended, Option.include, Option.locate, Option.backward };
}

// The words of a form: "-X -i=defgtvS -N -B", the parts at their default
// left out but the type list.
static void formText(const Form *form, char *buf, size_t size, unsigned parts)
{
    size_t used = 0;
    buf[0] = '\0';
    auto add = [&](const char *word) {
        int n = snprintf(buf + used, size - used, "%s%s", used > 0 ? " " : "", word);
        if (n > 0 && (size_t)n < size - used)
            used += (size_t)n;
    };
    if ((parts & FORM_EXTENDED) && form->extended)
        add("-X");
    if (parts & FORM_TYPES) {
        char list[32] = "-i=";
        size_t k = 3;
        for (const auto &l : IncludeLetters)
            if (form->include.*l.flag)
                list[k++] = l.letter;
        list[k] = '\0';
        add(list);
    }
    if (parts & FORM_LOCATE) {
        if (form->locate == LOCATE_LINE_NUMBERS)
            add("-n");
        else if (form->locate == LOCATE_PATTERNS)
            add("-N");
    }
    if ((parts & FORM_BACKWARD) && form->backward)
        add("-B");
}

void formOfOptions(char *buf, size_t size)
{
    Form form = currentForm();
    formText(&form, buf, size, FORM_ALL);
}

// Read a form's words; 0 when one is none of formText's.
static int parseForm(const char *text, Form *form)
{
    *form = Form{ 0, IncludeFlags(), LOCATE_DEFAULT, 0 };
    const char *p = text;
    while (*p != '\0') {
        while (*p == ' ')
            p++;
        size_t n = strcspn(p, " ");
        if (n == 0)
            break;
        if (n == 2 && strncmp(p, "-X", 2) == 0) {
            form->extended = 1;
        } else if (n == 2 && strncmp(p, "-n", 2) == 0) {
            form->locate = LOCATE_LINE_NUMBERS;
        } else if (n == 2 && strncmp(p, "-N", 2) == 0) {
            form->locate = LOCATE_PATTERNS;
        } else if (n == 2 && strncmp(p, "-B", 2) == 0) {
            form->backward = 1;
        } else if (n >= 3 && strncmp(p, "-i=", 3) == 0) {
            for (size_t i = 3; i < n; i++) {
                int known = 0;
                for (const auto &l : IncludeLetters)
                    if (l.letter == p[i]) {
                        form->include.*l.flag = 1;
                        known = 1;
                    }
                if (!known)
                    return 0;
            }
        } else {
            return 0;
        }
        p += n;
    }
    return 1;
}

int applyTagFileForm(const char *text, char *given, size_t size)
{
    Form file;
    if (!parseForm(text, &file))
        return 1;  // not this program's words: the run's options hold
    Form run = currentForm();
    if ((Option.formGiven & FORM_TYPES) && Option.includeEdits.count <= MAX_INCLUDE_EDITS) {
        // The lists given change the file's list, not the default one.
        IncludeFlags asGiven = Option.include;
        Option.include = file.include;
        for (int i = 0; i < Option.includeEdits.count; i++)
            applyTagInclusionList(Option.includeEdits.list[i]);
        run.include = Option.include;
        Option.include = asGiven;
    }
    unsigned differs = 0;
    if (run.extended != file.extended)
        differs |= FORM_EXTENDED;
    if (memcmp(&run.include, &file.include, sizeof run.include) != 0)
        differs |= FORM_TYPES;
    if (run.locate != file.locate)
        differs |= FORM_LOCATE;
    if (run.backward != file.backward)
        differs |= FORM_BACKWARD;
    unsigned conflict = differs & Option.formGiven;
    if (conflict != 0) {
        formText(&run, given, size, conflict);
        // "-X" left out says "not -X"; a default locate says nothing.
        if (given[0] == '\0' || ((conflict & FORM_EXTENDED) && !run.extended) ||
            ((conflict & FORM_BACKWARD) && !run.backward) ||
            ((conflict & FORM_LOCATE) && run.locate == LOCATE_DEFAULT)) {
            size_t used = strlen(given);
            if ((conflict & FORM_EXTENDED) && !run.extended)
                used += (size_t)snprintf(given + used, size - used, "%sno -X", used ? " " : "");
            if ((conflict & FORM_BACKWARD) && !run.backward)
                used += (size_t)snprintf(given + used, size - used, "%s-F", used ? " " : "");
            if ((conflict & FORM_LOCATE) && run.locate == LOCATE_DEFAULT)
                snprintf(given + used, size - used, "%sthe default locators", used ? " " : "");
        }
        return 0;
    }
    Option.extended = file.extended;
    Option.include = (Option.formGiven & FORM_TYPES) ? run.include : file.include;
    Option.locate = file.locate;
    Option.backward = file.backward;
    return 1;
}
