"""Checks that the committed dist/ is what the page build makes from the current sources.

Runs the Vite build into a temporary folder and compares every file byte for byte with dist/,
then checks the head of the built document: the embedded program serves dist/ as it stands, so
a stale or hand-edited dist/ would ship a page that the sources do not describe.

    check_dist.py <repo root>
"""

import filecmp
import html.parser
import os
import subprocess
import sys
import tempfile


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class HeadReader(html.parser.HTMLParser):
    """Collects the elements of <head> as (tag, attributes) in document order."""

    def __init__(self):
        super().__init__()
        self.in_head = False
        self.elements = []
        self.title = ""
        self.lang = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        if tag == "html":
            self.lang = dict(attrs).get("lang")
        elif tag == "head":
            self.in_head = True
        elif self.in_head:
            self.elements.append((tag, dict(attrs)))
            self._in_title = tag == "title"

    def handle_endtag(self, tag):
        if tag == "head":
            self.in_head = False
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


def check_head(document):
    reader = HeadReader()
    reader.feed(document)
    problems = []
    if reader.lang != "zh-CN":
        problems.append(f"html lang is {reader.lang!r}")
    tags = [tag for tag, _ in reader.elements]
    if tags != ["meta", "link", "meta", "title", "script", "link"]:
        return problems + [f"head elements are {tags}"]
    charset, icon, viewport, _, script, style = (attrs for _, attrs in reader.elements)
    expected = [
        (charset, {"charset": "UTF-8"}),
        (viewport, {"name": "viewport", "content": "width=device-width, initial-scale=1.0"}),
        (script, {"type": "module", "crossorigin": None, "src": "/assets/index-DWJ42wMV.js"}),
        (style, {"rel": "stylesheet", "crossorigin": None, "href": "/assets/index-BNVoTOhr.css"}),
    ]
    for got, want in expected:
        if got != want:
            problems.append(f"head element {got} is not {want}")
    if icon.get("rel") != "icon" or icon.get("type") != "image/png":
        problems.append(f"icon link is {icon}")
    if not (icon.get("href", "").startswith("https://") and icon["href"].endswith(".png")):
        problems.append(f"icon address {icon.get('href')!r} is not a remote PNG")
    if reader.title != "Tevlora":
        problems.append(f"title is {reader.title!r}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1])
    committed = os.path.join(root, "dist")
    vite = os.path.join(root, "node_modules", ".bin", "vite")
    problems = []
    with tempfile.TemporaryDirectory(prefix="tevlora-dist-") as scratch:
        built = os.path.join(scratch, "dist")
        subprocess.run([vite, "build", "--logLevel", "warn", "--emptyOutDir", "--outDir", built],
                       cwd=root, check=True, timeout=240)
        ours, theirs = files_under(built), files_under(committed)
        for name in sorted(ours - theirs):
            problems.append(f"the build makes {name}, which dist/ lacks")
        for name in sorted(theirs - ours):
            problems.append(f"dist/{name} is not made by the build")
        for name in sorted(ours & theirs):
            if not filecmp.cmp(os.path.join(built, name), os.path.join(committed, name),
                               shallow=False):
                problems.append(f"dist/{name} differs from a fresh build")
    with open(os.path.join(committed, "index.html"), encoding="utf-8") as f:
        problems += check_head(f.read())

    for problem in problems:
        print(problem)
    print("dist/ is stale: run `npx vite build` and commit dist/" if problems else
          "dist/ matches a fresh build")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
