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
    for fault in faults:
        print(fault)
    print(f'check-docs: {len(pages)} pages, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
