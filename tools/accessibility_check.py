#!/usr/bin/python3
"""Reads the window of a running kurvalin program over AT-SPI, as a screen reader
does, and prints every control's role, name and text, one per line. Run by
tools/accessibility_check.sh inside a D-Bus session under Xvfb.

With --estimate-and-details KURVALIN_FIT (run by tools/desktop_check.sh while the main
window shows pairs.txt as pairs) it plays the user of the start from the data and of
the fit's details instead: Ctrl+G with xdotool, then the calculate button with the
mouse, then Ctrl+D, checking over AT-SPI what a screen reader is told at each step
against kurvalin-fit run on the same file. Exit status 1 when a check fails."""
import json
import subprocess
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def reading(acc):
    """What a screen reader says of a control after its name: its text, or else its
    description (where a label with a name of its own puts its text)."""
    return text_of(acc) or acc.description


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def lines(acc, depth=0):
    """What a screen reader reads of acc and its children, one control a line."""
    name = acc.name
    text = text_of(acc)
    line = "  " * depth + f"{acc.getRoleName()}: {name!r}"
    if text and text != name:
        line += f" text={text!r}"
    if acc.description:
        line += f" description={acc.description!r}"
    if not has(acc, pyatspi.STATE_SHOWING):
        line += " (not showing: a screen reader passes it by)"
    out = [line]
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            out += lines(child, depth + 1)
    return out


def application(wanted, tries=50):
    for _ in range(tries):
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and a.name.startswith(wanted)]
        if apps and apps[0].childCount > 0:
            return apps[0]
        time.sleep(0.2)
    return None


def find(root, role, name, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        for acc in walk(root):
            if acc.getRoleName() == role and acc.name == name:
                return acc
        time.sleep(0.1)
    return None


def has(acc, state):
    return acc.getState().contains(state)


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)
        time.sleep(0.3)


def click(acc):
    """Clicks the middle of acc with the mouse, where the screen shows it."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def fit_report(kurvalin_fit, init):
    run = subprocess.run([kurvalin_fit, "--layout", "pairs", "--init", init, "--report", "-",
                          "pairs.txt"], capture_output=True, text=True)
    return json.loads(run.stdout)


def close(shown, exact):
    """The 15-digit text a field shows against the double it stands for."""
    try:
        return abs(float(shown) - exact) <= 1e-14 * abs(exact)
    except (TypeError, ValueError):
        return False


def estimate_and_details(kurvalin_fit):
    app = application("kurvalin")
    if app is None:
        sys.exit("no accessible kurvalin")
    main = subprocess.run(["xdotool", "search", "--name", "^Kurvalin$"],
                          capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", main], check=True)
    time.sleep(0.5)

    names = ["a=", "b=", "c=", "d="]
    fields = [find(app, "text", n) for n in names]
    check(all(fields), "the fields a=, b=, c=, d= are on the accessibility bus")
    if not all(fields):
        return
    before = [text_of(f) for f in fields]
    keys("ctrl+g")
    time.sleep(0.5)
    after = [text_of(f) for f in fields]
    print("Ctrl+G:", ", ".join(f"{n} {b!r} -> {a!r}" for n, b, a in zip(names, before, after)))
    check(after != ["1", "1", "0", "0"] and after != before, "Ctrl+G changed the start fields")
    estimate = fit_report(kurvalin_fit, "auto")["start"]
    check(all(close(a, estimate[n[0]]) for n, a in zip(names, after)),
          "the fields hold kurvalin-fit --init auto's start "
          f"({', '.join(repr(estimate[n[0]]) for n in names)})")

    result = find(app, "text", "計算結果")
    calc = find(app, "push button", "計算開始")
    check(calc is not None and has(calc, pyatspi.STATE_SENSITIVE), "the fit can be started")
    if calc is None:
        return
    click(calc)
    time.sleep(1.5)
    shown = text_of(result) if result is not None else ""
    print("計算結果:", repr(shown))
    expected = fit_report(kurvalin_fit, ",".join(after))
    check(expected["outcome"] == "converged", "kurvalin-fit from the same start converges")

    subprocess.run(["xdotool", "windowfocus", "--sync", main], check=True)
    time.sleep(0.3)
    keys("ctrl+d")
    dialog = find(app, "dialog", "フィットの詳細", timeout=5)
    check(dialog is not None, "Ctrl+D opened the dialog \"フィットの詳細\"")
    if dialog is None:
        return
    print("-- what a screen reader reads of the dialog --")
    print("\n".join(lines(dialog)))
    print("--")

    labels = {acc.name: reading(acc) for acc in walk(dialog) if acc.getRoleName() == "label"}
    rows = ["a", "b", "c", "d", "FWHM", "面積"]
    stats = ["残差平方和 SSR", "残差分散 s²", "自由度", "決定係数 R²", "使った点の数", "計算回数"]
    wanted = [f"{r} 値" for r in rows] + [f"{r} 標準誤差" for r in rows] + stats
    wanted += [f"相関行列 {r} {c}" for r in rows[:4] for c in rows[:4]]
    missing = [w for w in wanted if not labels.get(w)]
    check(not missing, f"all {len(wanted)} values are labels named by their row and column, "
                       f"with a text (missing or empty: {missing})")
    unnamed = [acc for acc in walk(dialog) if acc.getRoleName() == "label" and not acc.name
               and has(acc, pyatspi.STATE_SHOWING)]
    check(not unnamed, f"every label shown has a name ({len(unnamed)} without one)")
    pairs = [("a 値", expected["parameters"]["a"]), ("b 標準誤差", expected["standard_errors"]["b"]),
             ("FWHM 値", expected["fwhm"]), ("残差平方和 SSR", expected["ssr"]),
             ("相関行列 a c", expected["correlation"][0][2])]
    for name, value in pairs:
        check(close(labels.get(name, ""), value),
              f"{name!r} reads {labels.get(name)!r}, kurvalin-fit says {value!r}")
    for name, value in (("自由度", expected["dof"]), ("使った点の数", expected["points"]),
                        ("計算回数", expected["iterations"])):
        check(labels.get(name) == str(value), f"{name!r} reads {labels.get(name)!r}, "
                                              f"kurvalin-fit says {value!r}")

    buttons = [acc for acc in walk(dialog) if acc.getRoleName() == "push button"]
    print("buttons:", [b.name for b in buttons])
    starts = ["表をコピー", "報告を保存", "閉じる"]
    check(len(buttons) == 3 and all(b.name.startswith(s) for b, s in zip(buttons, starts)),
          "the dialog has its three buttons, named for a screen reader")
    reached = set()
    for _ in range(4):
        for b in buttons:
            if has(b, pyatspi.STATE_FOCUSED):
                reached.add(b.name)
        keys("Tab")
    print("Tab reaches:", sorted(reached))
    check(len(reached) == 3 and all(has(b, pyatspi.STATE_SENSITIVE) for b in buttons),
          "Tab reaches each of the three buttons, and they can be pressed")
    for _ in range(4):
        if any(has(b, pyatspi.STATE_FOCUSED) and b.name == "閉じる" for b in buttons):
            break
        keys("Tab")
    keys("Return")
    time.sleep(0.5)
    gone = all(not (acc.getRoleName() == "dialog" and acc.name == "フィットの詳細")
               for acc in walk(app))
    check(gone, "Return on 閉じる closed the dialog")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--estimate-and-details":
        estimate_and_details(sys.argv[2])
        return 1 if failures else 0
    wanted = sys.argv[1] if len(sys.argv) > 1 else "kurvalin"
    app = application(wanted)
    if app is None:
        print("no accessible application named " + wanted, file=sys.stderr)
        return 1
    print("\n".join(lines(app)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
