"""Writes the docstrings of the Python properties from the facade's header comments: the `///` comment
above each `get_Name()` (or public data member `Name;`) of a class becomes the docstring of the property
`Name` of that class. The build runs it (python/CMakeLists.txt), so the docstrings follow the headers.

    field_docs.py OUTPUT.inc HEADER...
"""

import re
import sys


def parse(path):
    """{(class, member): comment}. A `///` comment documents the getter or member declared right under it;
    a getter without a comment of its own takes, in this order, the comment of a getter of that name in
    another class of the same header (the four-parameter transformation's Alfa is the three-parameter
    one's), or the comment over the getters it follows directly ("/// Translations, metres." over get_DeltX
    and get_DeltY)."""
    direct, shared, seen = {}, {}, []
    cls = None
    comment = []
    first = False
    last_was_comment = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            m = re.match(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(\w+)\b(?!.*;\s*$)", line)
            if m:
                cls = m.group(1)
                comment, last_was_comment = [], False
                continue
            if line.startswith("///"):
                if not last_was_comment:
                    comment = []
                comment.append(line[3:].strip())
                last_was_comment = True
                first = True
                continue
            last_was_comment = False
            getter = re.search(r"\bget_(\w+)\s*\(", line)
            member = None if getter else re.match(r"^[\w:<>, ]+[\s>&*](\w+)\s*(?:=[^;]*)?;\s*$", line)
            m = getter or member
            if cls and m:
                key = (cls, m.group(1))
                seen.append(key)
                if comment and first:
                    direct.setdefault(key, " ".join(comment))
                elif comment:
                    shared.setdefault(key, " ".join(comment))
                first = False
            if not getter:
                comment = []
    docs = dict(direct)
    for key in seen:
        if key in docs:
            continue
        c, name = key
        others = [d for (oc, on), d in direct.items() if on == name and oc != c]
        others += [d for (oc, on), d in shared.items() if on == name and oc != c]
        if others:
            docs[key] = others[0]
        elif key in shared:
            docs[key] = shared[key]
    return docs


def cxx(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    out, headers = sys.argv[1], sys.argv[2:]
    entries = {}
    for h in headers:
        for (cls, name), doc in parse(h).items():
            entries.setdefault((cls, name), (doc, h))
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Written by python/tools/field_docs.py from the facade's headers; do not edit.\n")
        for (cls, name), (doc, h) in sorted(entries.items()):
            f.write(f"{{{cxx(cls)}, {cxx(name)}, {cxx(doc)}}},\n")


if __name__ == "__main__":
    main()
