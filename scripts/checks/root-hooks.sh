#!/usr/bin/env bash
# Lists every hook the composition root leaves empty and fails on each one without its reason.
# A hook left empty compiles and passes every unit test (the tests wire it themselves) while the
# program silently does less, so each one the root leaves empty says why, in one line.
#
# The root is app/shell/ (its .cpp and .hpp files and internal/, not the tests),
# app/ui/qt/application.cpp, and the service roots that make their own collaborators from their
# inputs: the agent bridge (AgentServices), the scheduler (SchedulerService) and the editor
# (DragDropViewModel): their inputs structs are read as the root's own, and what they set counts
# as set; their other code is the service's own work and is not read for values given nothing.
# An empty hook is
#   - a field or member given nothing: `.hook = {}`, `= nullptr`, `= std::nullopt`, or a value
#     that is nothing on one branch (`.preview = preview_ ? &preview_->analysis() : nullptr`);
#   - a `nullptr` handed as an argument (`watcher.start(nullptr)`), C library calls aside;
#   - a named null object made there (`NoSleepSignal{}`, `std::make_unique<NullProbe>()`);
#   - a collaborator field of an inputs struct the root fills (a struct named …Inputs,
#     …Services, …Dependencies, …Seams, …Peers, …Listeners, …Refreshers or …Collaborators,
#     declared in the root's headers or named by the root) that defaults to nothing (a
#     `std::function` or a `std::shared_ptr` without initializer, a pointer `= nullptr`, or a
#     value it hands in, a path or a text (`std::string`, `std::filesystem::path`, or either in a
#     `std::optional`) left at its empty default) and that no root file sets.
#     The root then sets it, or sets it empty with its reason; a field whose empty value is the
#     program's own behaviour (a seam tests fill) carries its reason where it is declared. A
#     field counts as set where the root makes a value of the struct and sets it there
#     (`Type{.name = …}`, or `Type value;` and `value.name = …`); for a struct the root only
#     fills anonymously (`make({.name = …})`), where a root file sets a field of that name; and
#     every field of a struct the root fills in order (`Type{a, b}`).
# The reason is a comment on the same line or on the line just above that says `Linux: ` (what
# Linux lacks and what stands in for it) or `none because ` (why nothing is due here), followed
# by the reason:
#   .sleepSignal = NoSleepSignal{},  // Linux: no system bus; the target stays bound over a sleep
#   .deleteCaptures = {},  // none because captures live in the run folders the reset removes
# Prints one line per empty hook (file:line, what, and the reason where it has one) and exits 1
# if any has no reason.
#
# `root-hooks.sh [root]` checks the tree at root (default: this checkout).
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
cd "$root"

exec /usr/bin/python3 - "$root" <<'PY'
import os
import re
import sys

root = sys.argv[1]

# The service roots outside app/shell that make their own collaborators from inputs of their
# own: the agent bridge, the scheduler and the editor.
SERVICE_ROOTS = (
    "app/agent_bridge/agent_services.hpp", "app/agent_bridge/agent_services.cpp",
    "app/scheduler/scheduler_service.hpp", "app/scheduler/scheduler_service.cpp",
    "app/ui/editor/drag_drop_view_model.hpp", "app/ui/editor/drag_drop_view_model.cpp",
)

def root_files():
    files = []
    for folder in ("app/shell", "app/shell/internal"):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.endswith((".cpp", ".hpp")) and not name.endswith("_test.cpp"):
                files.append(os.path.join(folder, name))
    files.append("app/ui/qt/application.cpp")
    return files

def service_root_files():
    return [path for path in SERVICE_ROOTS if os.path.exists(os.path.join(root, path))]

def read_lines(path):
    with open(os.path.join(root, path), encoding="utf-8") as handle:
        return handle.read().split("\n")

REASON = re.compile(r"//.*?(\bLinux:|\bnone because)\s+\S+\s+\S+")

def reason_of(lines, index):
    """The reason a comment on the line or just above it gives, or None."""
    line = lines[index]
    match = REASON.search(line)
    if not match and index > 0 and lines[index - 1].strip().startswith("//"):
        line = lines[index - 1]
        match = REASON.search(line)
    return line[match.start(1):].strip() if match else None

def code_of(line):
    # The line without its comment and without the text of its string literals.
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]

EMPTY = r"(\{\}|nullptr|std::nullopt)"
GIVEN_NOTHING = re.compile(r"(\.|->)(\w+)\s*=\s*" + EMPTY + r"\s*[,;})\]]")
NOTHING_ON_A_BRANCH = re.compile(r"(\.|->)(\w+)\s*=\s*([^;]*)\?[^;]*:\s*" + EMPTY + r"\s*[,;})\]]")
NULL_ARGUMENT = re.compile(r"([\w:>\])]+)\s*\(([^()]*[(,]\s*)?nullptr\s*[,)]|[(,]\s*nullptr\s*[,)]")
NULL_OBJECT = re.compile(r"\b((?:No|Null)[A-Z]\w*)\s*(\{|\(\))|make_(?:shared|unique)<\s*((?:No|Null)[A-Z]\w*)\s*>")
C_CALL = re.compile(r"(^|[^\w:])(::\w+|[A-Z][A-Z0-9]*_\w+)\s*\(")

findings = []
reasoned = []

def report(path, lines, index, what):
    reason = reason_of(lines, index)
    if reason:
        reasoned.append(f"{path}:{index + 1}: {what}: {reason}")
    else:
        findings.append(f"{path}:{index + 1}: {what}")

def scan_values(path, lines):
    for index, line in enumerate(lines):
        code = code_of(line)
        if not code.strip():
            continue
        match = GIVEN_NOTHING.search(code)
        if match:
            report(path, lines, index, f"{match.group(2)} is given nothing ({match.group(3)})")
            continue
        match = NOTHING_ON_A_BRANCH.search(code)
        # A lambda that answers nothing on one branch is a hook that is set, and a branch inside
        # an argument of a call is a value handed to it.
        before = match.group(3) if match else ""
        if match and "[" not in before and "return" not in before and before.count("(") == before.count(")"):
            report(path, lines, index, f"{match.group(2)} is nothing on one branch")
            continue
        match = NULL_OBJECT.search(code)
        if match and not re.match(r"\s*(class|struct)\b", code):
            report(path, lines, index, f"named null object {match.group(1) or match.group(3)}")
            continue
        if "nullptr" in code and NULL_ARGUMENT.search(code) and "std::exchange(" not in code and not C_CALL.search(code):
            report(path, lines, index, "nullptr handed as an argument")

# MARK: inputs structs

STRUCT_NAME = r"\w*(Inputs|Services|Dependencies|Seams|Peers|Listeners|Refreshers|Collaborators)"
STRUCT_START = re.compile(r"^\s*struct\s+(" + STRUCT_NAME + r")\s*(final\s*)?\{")
CLASS_START = re.compile(r"^\s*(class|struct)\s+(\w+)\b[^;]*$")

def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return "\n".join(code_of(line) for line in text.split("\n"))

def structs_in(path):
    """(qualified name, [(field, line index)]) of the inputs structs a header declares."""
    lines = read_lines(path)
    found = []
    enclosing = None
    for start, line in enumerate(lines):
        outer = CLASS_START.match(line)
        if outer and not STRUCT_START.match(line) and not line.startswith(" "):
            enclosing = outer.group(2)
        match = STRUCT_START.match(line)
        if not match:
            continue
        name = match.group(1)
        qualified = f"{enclosing}::{name}" if line.startswith(" ") and enclosing else name
        depth, statement, first, fields = 0, "", None, []
        for index in range(start, len(lines)):
            code = code_of(lines[index])
            for char in code:
                if char == "{":
                    depth += 1
                    if depth == 1:
                        statement = ""
                        continue
                elif char == "}":
                    depth -= 1
                    if depth == 0:
                        break
                if depth == 1:
                    if not statement.strip():
                        first = index
                    statement += char
                    if char == ";":
                        fields.append((statement, first))
                        statement = ""
                elif depth > 1:
                    statement += char
            else:
                statement += " "
                continue
            break
        found.append((qualified, [(text, at) for text, at in fields], lines))
    return found

def hook_field(statement):
    """The field's name when the statement declares a hook that defaults to nothing."""
    text = " ".join(statement.split()).rstrip(";").strip()
    if not text or "(" in text.split("=")[0] and "std::function" not in text:
        return None  # a member function, or a constructor
    if re.match(r"(static|using|friend|virtual|enum|struct|class)\b", text):
        return None
    match = re.match(r"(.*?)\s*(\w+)\s*(=\s*(.*)|(\{\s*\}))?$", text)
    if not match:
        return None
    # `name{}` is given nothing as `name = {}` is.
    kind, name, default = match.group(1), match.group(2), match.group(4) or match.group(5)
    if "&" in kind.split("<")[0] or not kind:
        return None
    # (A string literal's text is gone by now: `= ""` may be any text, so it is no empty default.)
    empty_default = default is None or default.strip() in ("{}", "nullptr", "std::nullopt")
    if not empty_default:
        return None
    if kind.startswith("std::function<") or kind.startswith("std::shared_ptr<") or kind.rstrip().endswith("*"):
        return name
    # A value the root hands in, a path or a text, left empty: what it names is then missing.
    if VALUE_KIND.match(" ".join(kind.split())):
        return name
    return None

VALUE_KIND = re.compile(r"(const\s+)?(std::optional<\s*)?(std::string|std::filesystem::path|fs::path)(\s*>)?$")

def header_files():
    headers = []
    for folder, _, names in os.walk(os.path.join(root, "app")):
        relative = os.path.relpath(folder, root)
        if "/testing" in "/" + relative or relative.endswith("testing"):
            continue
        headers += [os.path.join(relative, name) for name in names if name.endswith(".hpp")]
    return sorted(headers)

def block_after(code, start):
    """The text of the braced block that opens at code[start] ('{'), without its braces."""
    depth = 0
    for index in range(start, len(code)):
        if code[index] == "{":
            depth += 1
        elif code[index] == "}":
            depth -= 1
            if depth == 0:
                return code[start + 1:index]
    return code[start + 1:]

def designated_fields(block):
    """The fields a designated initializer names at its own level (not inside lambdas or nested
    initializers)."""
    names, depth = set(), 0
    for match in re.finditer(r"[{}]|\.(\w+)\s*=(?!=)", block):
        text = match.group(0)
        if text == "{":
            depth += 1
        elif text == "}":
            depth -= 1
        elif depth == 0:
            names.add(match.group(1))
    return names

def typed_sets(qualified):
    """The fields the root sets on values it declares of this type: a designated initializer
    `Type{.a = …}`, or a variable `Type name;` (or a reference to one) whose fields a root file
    sets. None when the root fills no value so named (it fills it anonymously, `f({.a = …})`)."""
    pattern = r"(?<!struct )(?<!\w)" + re.escape(qualified).replace("::", r"\s*::\s*")
    found = None
    for code in file_code.values():
        for match in re.finditer(pattern + r"\s*\{(?=\s*\.)", code):
            found = (found or set()) | designated_fields(block_after(code, match.end() - 1))
        for match in re.finditer(pattern + r"\s*&?\s+(\w+)\s*(;|=[^=]|\{)", code):
            variable = match.group(1)
            names = set()
            for other in file_code.values():
                names |= set(re.findall(r"\b" + variable + r"\s*(?:\.|->)\s*(\w+)\s*=(?!=)", other))
            if match.group(2) == "{":
                names |= designated_fields(block_after(code, match.end() - 1))
            found = (found or set()) | names
    # A value only held (a member keeping its inputs) fills nothing: the names alone decide then.
    return found or None

files = root_files()
services = service_root_files()
texts = {path: read_lines(path) for path in files + services}
file_code = {path: strip_comments("\n".join(texts[path])) for path in files + services}
root_code = "\n".join(file_code.values())
# A service root's other code is the service's own work (its state, its answers): only the
# composition root proper is read for values given nothing.
for path in files:
    scan_values(path, texts[path])

for header in header_files():
    own = header.startswith("app/shell/") or header in services
    for qualified, fields, lines in structs_in(header):
        short = qualified.split("::")[-1]
        named = re.search(r"\b" + re.escape(qualified).replace("::", r"\s*::\s*") + r"\b", root_code)
        if not own and (not named or ("::" not in qualified and short in ("Dependencies", "Services", "Inputs", "Seams"))):
            continue
        # A struct the root fills in order, field by field, sets each field it lists.
        pattern = re.escape(qualified).replace("::", r"\s*::\s*")
        if re.search(r"(?<!struct )\b" + pattern + r"\s*\{(?!\s*[.}])", root_code):
            continue
        typed = typed_sets(qualified)
        for statement, at in fields:
            name = hook_field(statement)
            if not name:
                continue
            if typed is not None and name in typed:
                continue
            if typed is None and re.search(r"(\.|->)" + name + r"\s*=(?!=)", root_code):
                continue
            report(header, lines, at, f"{qualified}::{name} defaults to nothing and the root never sets it")

for line in reasoned:
    print("root-hooks: left empty, with its reason: " + line)
for line in findings:
    print("root-hooks: " + line)
if findings:
    print(f"root-hooks: FAILED: {len(findings)} empty hooks without their reason "
          "(a `// Linux: ` or `// none because ` comment on the line or just above it)")
    sys.exit(1)
print(f"root-hooks: every hook the root ({len(files)} files, {len(services)} of service roots) leaves empty "
      f"({len(reasoned)}) says why")
PY
