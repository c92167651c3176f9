#!/usr/bin/env python3
"""script_functions.py [--check]: writes docs/script_functions.md, the reference of every script function, from
the sources in src/api/. With --check it writes nothing and fails when the reference is out of date.

Each file there fills one or more tables of `ScriptFunctionEntry` and hands each to a `ScriptFunctionGroup`; the
groups come in the order of script_groups.cpp, the functions in the order of their table. A function's text is
the comment just above its line in the table, else the comment just above the definition that its entry binds,
else, for a function of fixed_answers.h, what it always answers; from a comment that holds the lines of
several functions, each takes the text from its own name on. A file's opening comment describes its
groups."""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
API = ROOT / "src" / "api"
OUTPUT = ROOT / "docs" / "script_functions.md"

TABLE = re.compile(r"^(?:static\s+|const\s+)*ScriptFunctionEntry\s+(\w+)\[\]\s*=\s*\{", re.M)
ENTRY = re.compile(r'^\s*\{"(\w+)",\s*(?:Bind<(.+)>|([\w:]+))\s*\},?\s*$')
GROUP = re.compile(r'^(?:const\s+)?ScriptFunctionGroup\s+\w+\s*\{"(\w+)",\s*(\w+|\{\})\};', re.M)
ORDER = re.compile(r"^\s*&g(\w+),", re.M)

# What the functions of the services that this platform lacks answer; see fixed_answers.h.
FIXED = {
    "Nothing": "answers nothing",
    "NilValue": "answers nil",
    "EmptyText": 'answers ""',
    "KeepsArguments": "gives its arguments back",
}


def comment_above(lines, index):
    """The `//` lines that end just above lines[index], a list; a blank line ends them."""
    text = []
    index -= 1
    while index >= 0 and lines[index].lstrip().startswith("//"):
        text.insert(0, lines[index].strip()[2:].strip())
        index -= 1
    return [part for part in text if part]


def own_part(name, comment, names):
    """Of a comment that holds the lines of several functions, or follows a heading, the part of this one:
    from its name on, up to a line that begins with another's."""
    start = next((i for i, line in enumerate(comment) if name + "(" in line), None)
    if start is None:
        return " ".join(comment)
    first = comment[start][comment[start].index(name + "(") :]
    rest = []
    for line in comment[start + 1 :]:
        if any(line.startswith(other + "(") for other in names if other != name):
            break
        rest.append(line)
    return " ".join([first] + rest)


def header(lines):
    """The file's opening comment."""
    text = []
    for line in lines:
        if not line.startswith("//"):
            break
        text.append(line[2:].strip())
    return " ".join(part for part in text if part)


def definition_comment(lines, target):
    """The comment above the definition of the bound function, past a template line."""
    name = re.escape(target.split("<")[0].split("::")[-1])
    pattern = re.compile(rf"^(?:inline\s+|static\s+)?int\s+{name}\s*\(")
    for index, line in enumerate(lines):
        if pattern.match(line):
            while index > 0 and lines[index - 1].startswith("template"):
                index -= 1
            return comment_above(lines, index)
    return []


def fixed_answer(target):
    match = re.match(r"(?:FixedAnswer::)?(Returns|Nothing|NilValue|EmptyText|KeepsArguments)(?:<(.+)>)?$", target)
    if not match:
        return ""
    kind, value = match.groups()
    answer = f"answers {value}" if kind == "Returns" else FIXED.get(kind, "")
    return f"A fixed answer on this platform: it reads its arguments and {answer}." if answer else ""


def describe(name, text):
    """A manual line: the call as code when the comment starts with it, then its answer and the rest."""
    if not text.startswith(name + "("):
        return f"- `{name}`" + (f": {text}" if text else "")
    depth = 0
    for end, letter in enumerate(text):
        depth += {"(": 1, ")": -1}.get(letter, 0)
        if letter == ")" and depth == 0:
            break
    call, rest = text[: end + 1], text[end + 1 :].strip()
    if rest.startswith("->"):
        return f"- `{call}` → {rest[2:].strip()}"
    if rest.startswith(","):
        return f"- `{call}`{rest}"
    if rest.startswith(("and ", "or ")):
        return f"- `{call}` {rest}"
    rest = rest.lstrip(":.; ")
    return f"- `{call}`" + (f": {rest}" if rest else "")


def read_groups():
    groups = {}
    for path in sorted(API.glob("*.cpp")):
        source = path.read_text(encoding="utf-8")
        lines = source.splitlines()
        tables = {}
        for table in TABLE.finditer(source):
            first = source.count("\n", 0, table.start()) + 1
            bound = []
            index = first
            while not lines[index].startswith("};"):
                # An entry that the formatter wrapped goes on over the next lines.
                start, text = index, lines[index]
                while text.lstrip().startswith('{"') and not ENTRY.match(text) and lines[index + 1].startswith("     "):
                    index += 1
                    text += " " + lines[index].strip()
                entry = ENTRY.match(text)
                if entry:
                    name, bound_target, plain = entry.groups()
                    bound.append((start, name, bound_target or plain))
                index += 1
            names = [name for _, name, _ in bound]
            entries = []
            for index, name, target in bound:
                comment = comment_above(lines, index) or definition_comment(lines, target)
                entries.append((name, own_part(name, comment, names) if comment else fixed_answer(target)))
            tables[table.group(1)] = entries
        for group in GROUP.finditer(source):
            name, table = group.groups()
            about = header(lines)
            groups[name] = (about if f'"{name}"' in about else "", tables.get(table, []))
    return groups


def render(groups):
    order = ORDER.findall((API / "script_groups.cpp").read_text(encoding="utf-8"))
    names = [name for name in order if name in groups] + sorted(set(groups) - set(order))
    count = sum(len(groups[name][1]) for name in names)
    out = [
        "# Script functions",
        "",
        f"The engine's script functions, {count} in all, group by group in the order in which a "
        "fresh script state registers them. scripts/script_functions.py writes this page from the comments "
        "beside the functions in src/api/; edit those, not this page.",
        "",
        "A call reads `Name(arguments)` → answer; an argument written `name = value` may be left out. A function "
        "that takes no arguments, `Name()`, answers those that it is given ahead of its own answer, unless it says that it drops them; `Yield`, "
        "which suspends its thread, answers nothing.",
        "",
        "Values cross as Lua values: a number is a float, a vector a table of x, y and z (of x and y where a "
        "function takes a point of the view), a quaternion one of x, y, z and w, and a colour one of r, g, b "
        "and a, each from 0 to 1. An engine object, such as an agent, a scene, a property set, a controller "
        "or a resource, is the table that a function answered, or, where a function takes one, its name. A "
        "symbol, the number that stands for a name, is a table that keeps no text, and SymbolStringCompare "
        "tells whether it stands for a given text. A key mode, of an animation's or a chore's keys, is a "
        "number: 0 stepped, 1 knot, 2 smooth and 3 flat; any other is reported on the console.",
        "",
        "Beside the functions of the groups and the interpreter's library, the script host sets globals of "
        "its own. `print(...)` writes one line to the console: the text of each argument, with nothing "
        "between them, where an engine object gives none and a symbol `symbol: \"\"`. `error(message)` and "
        "`_ALERT(message)` write each text among their arguments as a line on the console and return: "
        "`error` neither ends the script nor makes `pcall` fail. `ksMergeTables(target, source)` copies every key "
        "and value of the source into the target and answers both. The other globals whose names begin with "
        "`ks` serve the engine's own start-up and threads.",
        "",
    ]
    for name in names:
        about, entries = groups[name]
        out += [f"## {name}", ""]
        if about:
            out += [about, ""]
        if not entries:
            out += ["This group registers no functions.", ""]
            continue
        out += [describe(function, text) for function, text in entries] + [""]
    return "\n".join(out)


def main():
    text = render(read_groups())
    if sys.argv[1:] == ["--check"]:
        if not OUTPUT.exists() or OUTPUT.read_text(encoding="utf-8") != text:
            print(f"{OUTPUT.relative_to(ROOT)} is out of date: run scripts/script_functions.py", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
