#!/usr/bin/env python3
"""Checks the manual in data/help: every href and src of every page points to an existing
file (and anchor), every page is reachable from index.html, and every picture a page shows
is there. With --pictures DIR, every picture the pages show must also be in DIR (the
pictures scripts/screenshots has just made there).

    tests/help/check_manual.py HELP_DIR [--pictures DIR]
"""
import argparse
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urlsplit


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []   # (attribute, value)
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ('href', 'src') and value is not None:
                self.links.append((name, value))
            if name in ('id', 'name') and value:
                self.ids.add(value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('help_dir')
    parser.add_argument('--pictures')
    args = parser.parse_args()
    root = os.path.abspath(args.help_dir)
    pages = {}
    for name in sorted(os.listdir(root)):
        if name.endswith('.html'):
            page = Page()
            with open(os.path.join(root, name), encoding='utf-8') as f:
                page.feed(f.read())
            pages[name] = page

    problems = []
    if 'index.html' not in pages:
        problems.append('index.html is missing')
    pictures = set()
    edges = {name: set() for name in pages}
    for name, page in pages.items():
        for attribute, value in page.links:
            parts = urlsplit(value)
            if parts.scheme or parts.netloc:
                continue  # an address outside the manual
            target = unquote(parts.path) or name
            path = os.path.normpath(os.path.join(root, os.path.dirname(name), target))
            if not path.startswith(root + os.sep):
                problems.append(f'{name}: {value} points outside the manual')
                continue
            if not os.path.isfile(path):
                problems.append(f'{name}: {attribute}="{value}": no such file')
                continue
            relative = os.path.relpath(path, root)
            if attribute == 'src' and relative.startswith('images' + os.sep):
                pictures.add(relative)
            if relative in pages:
                edges[name].add(relative)
                if parts.fragment and unquote(parts.fragment) not in pages[relative].ids:
                    problems.append(f'{name}: {value}: no anchor "{parts.fragment}" in {relative}')

    seen, todo = set(), ['index.html'] if 'index.html' in pages else []
    while todo:
        name = todo.pop()
        if name not in seen:
            seen.add(name)
            todo.extend(edges[name] - seen)
    for name in sorted(set(pages) - seen):
        problems.append(f'{name} cannot be reached from index.html')

    if args.pictures:
        for picture in sorted(pictures):
            made = os.path.join(args.pictures, os.path.basename(picture))
            if not os.path.isfile(made) or os.path.getsize(made) == 0:
                problems.append(f'{picture} was not made by the screenshots script')
            else:
                with open(made, 'rb') as f:
                    if f.read(8) != b'\x89PNG\r\n\x1a\n':
                        problems.append(f'{made} is not a PNG picture')

    for problem in problems:
        print('manual:', problem, file=sys.stderr)
    print(f'manual: {len(pages)} pages, {len(pictures)} pictures, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
