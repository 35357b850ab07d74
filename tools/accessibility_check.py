#!/usr/bin/env python3
"""Reads the window of a running kurvalin program over AT-SPI, as a screen reader
does, and prints every control's role, name and text, one per line. Run by
tools/accessibility_check.sh inside a D-Bus session under Xvfb."""
import sys
import time

import pyatspi


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def walk(acc, depth, out):
    name = acc.name
    role = acc.getRoleName()
    text = text_of(acc)
    line = "  " * depth + f"{role}: {name!r}"
    if text and text != name:
        line += f" text={text!r}"
    out.append(line)
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "kurvalin"
    for _ in range(50):
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and a.name.startswith(wanted)]
        if apps and apps[0].childCount > 0:
            out = []
            walk(apps[0], 0, out)
            print("\n".join(out))
            return 0
        time.sleep(0.2)
    print("no accessible application named " + wanted, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
