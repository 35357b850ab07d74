#!/usr/bin/python3
"""Drops a file on the real window under Xvfb (run by tools/desktop_check.sh): the mouse
(xdotool) drags from kurvalin-drag-source, a window holding one local file URL, onto the
main window; the chooser that follows is confirmed with Enter, and the file name field is
read over AT-SPI. Exit status 1 when the file was not opened."""
import subprocess
import sys
import time

import pyatspi


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def file_name_field():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is None or not a.name.startswith("kurvalin") or a.name.startswith("kurvalin-drag"):
            continue
        for acc in walk(a):
            if acc.getRoleName() == "text" and acc.name == "ファイル名":
                return acc.queryText().getText(0, -1)
    return None


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=True).stdout


expected = sys.argv[1]
main = xdo("search", "--sync", "--name", "^Kurvalin$").split()[0]
geometry = dict(line.strip().split(": ", 1) for line in xdo("getwindowgeometry", main).splitlines()[1:])
x, y = (int(v) for v in geometry["Position"].split(" ")[0].split(","))
target = (x + 150, y + 150)  # inside the graph area
xdo("search", "--sync", "--name", "^drag-source$")
xdo("mousemove", "60", "60")
time.sleep(0.3)
xdo("mousedown", "1")
time.sleep(0.3)
for step in range(1, 21):
    xdo("mousemove", str(60 + (target[0] - 60) * step // 20), str(60 + (target[1] - 60) * step // 20))
    time.sleep(0.05)
time.sleep(0.3)
xdo("mouseup", "1")
time.sleep(1)
chooser = subprocess.run(["xdotool", "search", "--name", "開くファイルの形式"], capture_output=True, text=True).stdout.split()
print("chooser shown after the drop:", bool(chooser))
if chooser:
    xdo("windowfocus", "--sync", chooser[0])
    time.sleep(0.3)
    xdo("key", "Return")
    time.sleep(1)
shown = file_name_field()
print("file name field after the drop:", repr(shown))
sys.exit(0 if shown == expected else 1)
