#!/usr/bin/python3
"""Plays a desktop user on a real X server (run by tools/desktop_check.sh under Xvfb, in a
D-Bus session with the accessibility bus, while `kurvalin pairs.txt` shows its chooser):
chooses the pairs layout with the keyboard alone, watching over AT-SPI what a screen
reader is told, then checks that the file was opened as pairs and that the main window
is a normal top-level window. Prints what it saw; exit status 1 when a check fails."""
import subprocess
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def app():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name.startswith("kurvalin"):
                return a
        time.sleep(0.1)
    sys.exit("no accessible kurvalin")


def find(role, name=None, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        for acc in walk(app()):
            if acc.getRoleName() == role and (name is None or acc.name == name):
                return acc
        time.sleep(0.1)
    return None


def states(acc):
    s = acc.getState()
    return {n for n, v in (("checked", pyatspi.STATE_CHECKED), ("focused", pyatspi.STATE_FOCUSED),
                           ("sensitive", pyatspi.STATE_SENSITIVE)) if s.contains(v)}


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)
        time.sleep(0.3)


samples_text = "y データ\u2026まだカウントしていないもの"
pairs_text = "\uff08x, y\uff09データ\u2026カウントしてあるもの"
samples = find("radio button", samples_text)
pairs = find("radio button", pairs_text)
check(samples is not None and pairs is not None, "the chooser's two choices are on the accessibility bus")
if samples is None or pairs is None:
    sys.exit(1)
wid = subprocess.run(["xdotool", "search", "--sync", "--name", "開くファイルの形式"],
                     capture_output=True, text=True).stdout.split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
time.sleep(0.5)
print("before:", "samples", sorted(states(samples)), "| pairs", sorted(states(pairs)))
check("checked" in states(samples), "samples is chosen when the chooser opens")
keys("Up")
print("Up:    ", "samples", sorted(states(samples)), "| pairs", sorted(states(pairs)))
check({"checked", "focused"} <= states(samples), "Up from OK reaches the samples choice")
keys("Up")
print("Up:    ", "samples", sorted(states(samples)), "| pairs", sorted(states(pairs)))
check({"checked", "focused"} <= states(pairs) and "checked" not in states(samples),
      "a second Up moves to the pairs choice and checks it")
keys("Return")
time.sleep(1)

name = find("text", "ファイル名")
shown = name.queryText().getText(0, -1) if name is not None else None
check(shown == "pairs.txt", f"the file was opened (file name field: {shown!r})")
apply_bins = None
for acc in walk(app()):
    if acc.getRoleName() == "push button" and acc.name == "適 用":
        apply_bins = acc  # the first one in the window's order is the bins' apply
        break
check(apply_bins is not None and "sensitive" not in states(apply_bins),
      "as pairs: the bins' apply button is disabled")
calc = find("push button", "計算開始")
check(calc is not None and "sensitive" in states(calc), "the fit can be started")

main = subprocess.run(["xdotool", "search", "--name", "^Kurvalin$"],
                      capture_output=True, text=True).stdout.split()
props = subprocess.run(["xprop", "-id", main[0], "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"],
                       capture_output=True, text=True).stdout if main else ""
print(props.strip())
check("_NET_WM_WINDOW_TYPE_NORMAL" in props, "the main window is a normal window")
check("WM_TRANSIENT_FOR:  not found" in props, "the main window is transient for no other window")
sys.exit(1 if failures else 0)
