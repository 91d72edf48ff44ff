"""tools/tagline.py: the parts of a tag line after its file name, for the
tools that read tag files (accuracy-check, editor-check)."""

import re

DIGITS = re.compile(r'[0-9]*')


def split_fields(rest):
    """(locator, fields) of what follows the file name of a tag line (a str;
    bytes are read as latin-1).  The locator is a line number or a pattern
    up to its closing delimiter, as vi reads it; the fields of an extended
    line follow it after ';"<TAB>', as [(key, value)] in their order, the
    kind under 'kind' and the values as written.  fields is None for a
    plain line, or one whose locator is followed by anything else."""
    if rest[:1] in ('/', '?'):
        i = 1
        while i < len(rest) and rest[i] != rest[0]:
            i += 2 if rest[i] == '\\' else 1
        end = i + 1
    else:
        end = len(DIGITS.match(rest).group(0))
    locator, tail = rest[:end], rest[end:]
    if tail == ';"':
        return locator, []
    if not tail.startswith(';"\t'):
        return rest, None
    fields = []
    for item in tail[3:].split('\t'):
        key, colon, value = item.partition(':')
        fields.append((key, value) if colon else ('kind', key))
    return locator, fields
