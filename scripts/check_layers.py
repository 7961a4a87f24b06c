#!/usr/bin/env python3
"""Fails when a host layer includes a header of a layer it does not link.

Every layer is a folder under host/ with a CMakeLists.txt that declares it with
orvane_add_layer(NAME ... DEPENDS orvane_X ...). A file of a layer may include headers
of its own layer and of the layers it depends on, directly or through them; the wire
schema's generated header counts as the orvane_schema library. Headers found in no
layer folder (system and third-party ones) are not judged.

Usage: scripts/check_layers.py [ROOT]   (ROOT: the repository, default: this script's)
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
HOST = os.path.join(ROOT, "host")
SCHEMA_HEADER = "protocol/orvane_protocol_v1.pb.h"

LAYER = re.compile(r"orvane_add_layer\((\w+)(.*?)\)", re.S)
DEPENDS = re.compile(r"\bDEPENDS\b(.*?)(?:\b(?:LINUX_LIBS|WINDOWS_LIBS)\b|$)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_layers():
    """{target: (folder relative to host/, [dependency targets])}"""
    layers = {}
    for folder, _, files in os.walk(HOST):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as cmake:
            text = cmake.read()
        for match in LAYER.finditer(text):
            depends = DEPENDS.search(match.group(2))
            targets = re.findall(r"\borvane_\w+", depends.group(1)) if depends else []
            layers["orvane_" + match.group(1)] = (os.path.relpath(folder, HOST), targets)
    return layers


def reachable(layers, target):
    seen, todo = set(), [target]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        todo.extend(layers.get(current, ("", []))[1])
    return seen


def owner(layers, path):
    """The layer whose folder holds `path` most closely, or None."""
    if path == SCHEMA_HEADER:
        return "orvane_schema"
    best, best_length = None, -1
    for target, (folder, _) in layers.items():
        prefix = folder + "/"
        if path.startswith(prefix) and len(prefix) > best_length:
            best, best_length = target, len(prefix)
    return best


def main():
    layers = read_layers()
    folders = {folder: target for target, (folder, _) in layers.items()}
    faults = []
    for target, (folder, _) in sorted(layers.items()):
        allowed = reachable(layers, target)
        for directory, _, files in os.walk(os.path.join(HOST, folder)):
            relative = os.path.relpath(directory, HOST)
            # A nested folder with a layer of its own is checked as that layer.
            if relative != folder and relative in folders:
                continue
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as source:
                    text = source.read()
                for included in INCLUDE.findall(text):
                    included_layer = owner(layers, included)
                    if included_layer is None or included_layer in allowed:
                        continue
                    line = text[: text.find('"' + included + '"')].count("\n") + 1
                    faults.append(f"host/{os.path.relpath(path, HOST)}:{line}: {target} includes "
                                  f"\"{included}\" of {included_layer}, which it does not link")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) across layers a library does not link")
        return 1
    print(f"check_layers: {len(layers)} layers, every include within what its library links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
