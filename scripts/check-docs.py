#!/usr/bin/env python3
"""Checks that the README and the pages in docs/ lead where they say.

    scripts/check-docs.py [page.md...]    (default: README.md and docs/*.md)

- every relative link and picture leads to a file or folder of the
  repository, and a link's #anchor to a heading of the page it names;
- every picture has an alt text;
- every scripts/... command a page names is there, and executable when it
  is a program (a file that starts with #!); the scripts that are sourced
  have no #! line;
- every other file of the repository a page names in `code`
  (src/..., tests/..., bench/..., cmake/..., packaging/..., data/...,
  docs/..., .ci/...) is there, unless the name holds a placeholder such as
  <platform>.

With no page named, it also holds the pages to the scripts:

- every stage of the test command has its row in the table of stages in
  docs/testing.md, and every row is a stage, in the same order. The
  convention: in scripts/test.sh a stage begins with a line
  `stage "NAME" "heading"` at the start of the line, and NAME is exactly the
  first cell of its row (code marks and emphasis aside). And every script
  that scripts/test.sh runs is named in that table, so that a stage added
  without a `stage` line is caught by the script it runs;
- every install group that a script, a page or .ci/ names
  (`install-deps.sh GROUP`) is a group of scripts/install-deps.sh: a label
  of its case, listed in its header and in its usage line. A group built
  from a variable (`"cross-$arch"`) must match at least one group;
- LICENSE at the root holds the Expat licence of packaging/copyright, with
  its copyright line, as the Windows packages' LICENSE.txt does, and the
  README links it.

It reads the pages and looks at the file system, nothing else: no network,
no clock, so it gives the same answer every time. Prints one line for each
fault, as page:line: what, and ends with 1 when there is any.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FENCE = re.compile(r'^\s*(```|~~~)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')
# [text](target) and ![alt](target), with an optional "title"; the text may
# hold code spans but no brackets.
INLINE_LINK = re.compile(r'(!?)\[([^\]]*)\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE_LINK = re.compile(r'^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$')
HTML_LINK = re.compile(r'<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*"([^"]+)"', re.IGNORECASE)
SCHEME = re.compile(r'^[A-Za-z][A-Za-z0-9+.-]*:')
SCRIPT = re.compile(r'(?<![\w./-])(?:\.\./)*(scripts/[A-Za-z0-9_.+-]*[A-Za-z0-9_+-])')
REPO_PATH = re.compile(r'^(?:src|tests|bench|cmake|packaging|data|docs|\.ci)/[^\s<>*…`]*$')
HEADING = re.compile(r'^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$')


def default_pages():
    pages = ['README.md']
    docs = os.path.join(ROOT, 'docs')
    if os.path.isdir(docs):
        pages += sorted('docs/' + n for n in os.listdir(docs) if n.endswith('.md'))
    return pages


def prose_lines(text):
    """The page's lines with their numbers, and whether each is in a fenced block."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            yield number, line, True
            continue
        yield number, line, fenced


def slug(heading):
    """The anchor that GitHub gives a heading."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)
    text = text.replace('`', '').replace('*', '')
    text = ''.join(c for c in text.lower() if c.isalnum() or c in ' -_')
    return text.replace(' ', '-')


anchors_cache = {}


def anchors(path):
    """Every heading's anchor in a Markdown file, with GitHub's -1, -2 for repeats."""
    if path not in anchors_cache:
        found = set()
        seen = {}
        with open(path, encoding='utf-8') as f:
            for _, line, fenced in prose_lines(f.read()):
                m = None if fenced else HEADING.match(line)
                if not m:
                    continue
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f'{base}-{n}')
        anchors_cache[path] = found
    return anchors_cache[path]


def inside(spans, position):
    return any(start <= position < end for start, end in spans)


def check_target(page, target):
    """What is wrong with a relative link from page, or None."""
    if SCHEME.match(target) or target.startswith('//'):
        return None
    path, _, anchor = target.partition('#')
    if path:
        resolved = os.path.normpath(os.path.join(ROOT, os.path.dirname(page), path))
    else:
        resolved = os.path.join(ROOT, page)
    shown = os.path.relpath(resolved, ROOT)
    if os.path.relpath(resolved, ROOT).startswith('..'):
        return f'{target} leads outside the repository'
    if not os.path.exists(resolved):
        return f'{target}: no file {shown}'
    if anchor:
        if not resolved.endswith('.md') or os.path.isdir(resolved):
            return None
        if anchor not in anchors(resolved):
            return f'{target}: no heading #{anchor} in {shown}'
    return None


def check_script(name):
    path = os.path.join(ROOT, name)
    if not os.path.isfile(path):
        return f'{name}: no such script'
    with open(path, 'rb') as f:
        program = f.read(2) == b'#!'
    if program and not os.access(path, os.X_OK):
        return f'{name}: not executable'
    return None


def check_page(page):
    faults = []
    with open(os.path.join(ROOT, page), encoding='utf-8') as f:
        text = f.read()
    for number, line, fenced in prose_lines(text):
        where = f'{page}:{number}'
        for m in SCRIPT.finditer(line):
            fault = check_script(m.group(1))
            if fault:
                faults.append(f'{where}: {fault}')
        if fenced:
            continue
        spans = [m.span() for m in CODE_SPAN.finditer(line)]
        for m in CODE_SPAN.finditer(line):
            name = m.group(2).strip().rstrip('/') or '/'
            if REPO_PATH.match(name) and not name.startswith('scripts/'):
                if not os.path.exists(os.path.join(ROOT, name)):
                    faults.append(f'{where}: `{m.group(2)}`: no such file')
        for m in INLINE_LINK.finditer(line):
            if inside(spans, m.start()):
                continue
            picture, label, target = m.groups()
            if picture and not label.strip():
                faults.append(f'{where}: the picture {target} has no alt text')
            fault = check_target(page, target)
            if fault:
                faults.append(f'{where}: {fault}')
        for pattern in (REFERENCE_LINK, HTML_LINK):
            for m in pattern.finditer(line):
                if inside(spans, m.start()):
                    continue
                fault = check_target(page, m.group(1))
                if fault:
                    faults.append(f'{where}: {fault}')
    return faults


TEST_COMMAND = 'scripts/test.sh'
TESTING_PAGE = 'docs/testing.md'
STAGES_HEADING = 'The stages'
STAGE_LINE = re.compile(r'^stage\s+"([^"]+)"')
RUN_SCRIPT = re.compile(r'(?:"\$root"|\$root|\$\{root\})/(scripts/[A-Za-z0-9_.+-]+)')
# Scripts that test.sh runs for every stage, or sources, rather than stages.
NOT_STAGES = {'scripts/install-deps.sh', 'scripts/wine-env.sh', 'scripts/web-env.sh'}


def read(name):
    with open(os.path.join(ROOT, name), encoding='utf-8') as f:
        return f.read()


def table_cells(line):
    """The cells of a Markdown table row, or None for a line that is none."""
    line = line.strip()
    if not line.startswith('|'):
        return None
    return [c.strip() for c in line.strip('|').split('|')]


def plain(cell):
    return re.sub(r'[`*_]', '', cell).strip()


def stage_rows():
    """The first cells of docs/testing.md's table of stages, with their lines."""
    rows = []
    in_section = False
    in_table = False
    for number, line, fenced in prose_lines(read(TESTING_PAGE)):
        m = None if fenced else HEADING.match(line)
        if m:
            if in_section:
                break
            in_section = m.group(2) == STAGES_HEADING
            continue
        if not in_section:
            continue
        cells = table_cells(line)
        if cells is None:
            if in_table:
                break
            continue
        if not in_table:
            in_table = True  # the header row
            continue
        if all(re.fullmatch(r':?-+:?', c) for c in cells):
            continue
        rows.append((number, plain(cells[0]), line))
    return rows


def check_stages():
    faults = []
    if not os.path.isfile(os.path.join(ROOT, TEST_COMMAND)):
        return [f'{TEST_COMMAND}: no such script']
    stages = []
    scripts = []
    for number, line in enumerate(read(TEST_COMMAND).splitlines(), 1):
        m = STAGE_LINE.match(line)
        if m:
            stages.append((number, m.group(1)))
        if not line.lstrip().startswith('#'):
            scripts += [(number, name) for name in RUN_SCRIPT.findall(line) if name not in NOT_STAGES]
    rows = stage_rows()
    if not rows:
        return [f'{TESTING_PAGE}: no table of stages under "## {STAGES_HEADING}"']
    row_names = [name for _, name, _ in rows]
    stage_names = [name for _, name in stages]
    for number, name in stages:
        if name not in row_names:
            faults.append(f'{TEST_COMMAND}:{number}: the stage "{name}" has no row in {TESTING_PAGE}\'s '
                          f'table of stages')
    for number, name, _ in rows:
        if name not in stage_names:
            faults.append(f'{TESTING_PAGE}:{number}: the row "{name}" is no stage of {TEST_COMMAND} '
                          f'(no line stage "{name}" ...)')
    shared = [n for n in stage_names if n in row_names]
    if shared != [n for n in row_names if n in stage_names]:
        faults.append(f'{TESTING_PAGE}:{rows[0][0]}: the stages are not in the order {TEST_COMMAND} runs them: '
                      + ', '.join(shared))
    table = '\n'.join(line for _, _, line in rows)
    for number, name in scripts:
        if name not in table:
            faults.append(f'{TEST_COMMAND}:{number}: it runs {name}, which no row of {TESTING_PAGE}\'s '
                          f'table of stages names')
    return faults


INSTALL_DEPS = 'scripts/install-deps.sh'
# install-deps.sh and the group after it, bare or quoted.
NAMES_GROUP = re.compile(r'install-deps\.sh"?[ \t]+"?([A-Za-z$][A-Za-z0-9_${}-]*)')
CASE_LABEL = re.compile(r'^  ([^\s()#][^()]*)\)')
# A header line names its group one space after the command, the bare
# command stands alone: "#   install-deps.sh test   and running every test".
HEADER_GROUP = re.compile(r'^#\s+install-deps\.sh(?: ([a-z0-9-]+))?(?:\s|$)')
USAGE = re.compile(r'usage: \$0 \[([^\]]*)\]')


def install_groups():
    """The groups of install-deps.sh's case, of its header and of its usage line."""
    case, header, usage = set(), set(), set()
    in_case = False
    for line in read(INSTALL_DEPS).splitlines():
        if line.startswith('case '):
            in_case = True
            continue
        if line.startswith('esac'):
            in_case = False
            continue
        if in_case:
            m = CASE_LABEL.match(line)
            if m:
                case |= {label.strip().strip('"') for label in m.group(1).split('|')}
        m = HEADER_GROUP.match(line)
        if m:
            header.add(m.group(1) or '')
        m = USAGE.search(line)
        if m:
            usage |= set(m.group(1).split('|'))
    case.discard('*')
    return case, header, usage


def files_that_name_groups():
    names = []
    for folder in ('scripts', '.ci'):
        base = os.path.join(ROOT, folder)
        if os.path.isdir(base):
            names += sorted(f'{folder}/{n}' for n in os.listdir(base) if os.path.isfile(os.path.join(base, n)))
    for top, _, files in os.walk(os.path.join(ROOT, 'tests')):
        if 'node_modules' in top:
            continue
        names += sorted(os.path.relpath(os.path.join(top, n), ROOT) for n in files if n.endswith('.sh'))
    # install-deps.sh is held to its own case above; this script names
    # groups only to describe them.
    return [n for n in names if n not in (INSTALL_DEPS, 'scripts/check-docs.py')]


def check_install_groups(pages):
    if not os.path.isfile(os.path.join(ROOT, INSTALL_DEPS)):
        return [f'{INSTALL_DEPS}: no such script']
    case, header, usage = install_groups()
    faults = []
    for group in sorted(case - header):
        faults.append(f'{INSTALL_DEPS}: the group "{group}" is not in its header')
    for group in sorted(header - case):
        faults.append(f'{INSTALL_DEPS}: its header names the group "{group}", which its case has not')
    for group in sorted((case - {''}) ^ usage):
        faults.append(f'{INSTALL_DEPS}: its usage line and its case differ on the group "{group}"')
    named = []  # (where, group)
    for name in files_that_name_groups():
        try:
            text = read(name)
        except UnicodeDecodeError:
            continue
        for number, line in enumerate(text.splitlines(), 1):
            named += [(f'{name}:{number}', g) for g in NAMES_GROUP.findall(line)]
    for page in pages:
        for number, line, fenced in prose_lines(read(page)):
            spans = [line] if fenced else [m.group(2) for m in CODE_SPAN.finditer(line)]
            for span in spans:
                named += [(f'{page}:{number}', g) for g in NAMES_GROUP.findall(span)]
    for where, group in named:
        if '$' in group:
            pattern = '.+'.join(re.escape(part) for part in re.split(r'\$\{?\w+\}?', group))
            if not any(re.fullmatch(pattern, g) for g in case if g):
                faults.append(f'{where}: the install group "{group}" matches no group of {INSTALL_DEPS}')
        elif group not in case:
            faults.append(f'{where}: no install group "{group}" in {INSTALL_DEPS}')
    return faults


def expat_text():
    """The licence of packaging/copyright as plain text, as package.sh writes LICENSE.txt."""
    lines = read('packaging/copyright').splitlines()
    holder = next((l[len('Copyright: '):] for l in lines if l.startswith('Copyright: ')), None)
    if holder is None or 'License: Expat' not in lines:
        return None
    last = len(lines) - 1 - lines[::-1].index('License: Expat')
    body = [l[1:] if l.startswith(' ') else l for l in lines[last + 1:]]
    body = ['' if l == '.' else l for l in body]
    return f'Copyright {holder}\n\n' + '\n'.join(body) + '\n'


def check_licence():
    faults = []
    if not os.path.isfile(os.path.join(ROOT, 'LICENSE')):
        return ['LICENSE: no licence at the root']
    expected = expat_text()
    if expected is None:
        faults.append('packaging/copyright: no copyright line or no Expat licence')
    elif read('LICENSE') != expected:
        faults.append('LICENSE: not the Expat licence of packaging/copyright with its copyright line')
    if not re.search(r'\]\(\s*<?(?:\./)?LICENSE>?\s*\)', read('README.md')):
        faults.append('README.md: no link to LICENSE')
    return faults


def main(argv):
    pages = argv[1:] or default_pages()
    if any(p.startswith('-') for p in pages):
        sys.stderr.write(__doc__)
        return 2
    faults = []
    for page in pages:
        page = os.path.relpath(os.path.abspath(page), ROOT) if os.path.isabs(page) else page
        if not os.path.isfile(os.path.join(ROOT, page)):
            faults.append(f'{page}: no such page')
            continue
        faults += check_page(page)
    if not argv[1:]:
        faults += check_stages() + check_install_groups(pages) + check_licence()
    for fault in faults:
        print(fault)
    print(f'check-docs: {len(pages)} pages, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
