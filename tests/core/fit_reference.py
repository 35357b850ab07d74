#!/usr/bin/python3
"""Independent reference for GaussFitTest: the Gauss-Newton iteration written out in
Python floats (IEEE doubles, one rounding per operation, libm's exp), in the order the
fit must use, on the worked example (200 points of 100*exp(-(x-5)^2/8) + 3 from
90, 1.5, 4.5, 0).

Usage:
  fit_reference.py [--variant bb]
      prints one line per iteration: its number and a, b, c, d as hexadecimal doubles,
      then the four percentages in decimal.
  fit_reference.py --check VALUES [--variant bb]
      compares the iterations with the lines of VALUES (fit_reference_values.txt, the
      values that GaussFitTest checks RunFit against); prints "match" and exits 0 if
      every iteration and the number of them agree bit for bit, else prints each
      difference and exits 1.

The variant "bb" divides by b*b once instead of twice, to show that the pinned values
notice a change of order.
"""
import argparse
import math
import sys


def iterations(variant):
    """Yields (n, [a, b, c, d]) after each iteration of the fit."""
    points = []
    for i in range(200):
        x = 0.05 * i
        points.append((x, 100.0 * math.exp(-(x - 5.0) * (x - 5.0) / 8.0) + 3.0))

    p = [90.0, 1.5, 4.5, 0.0]
    limit, conv = 200, 1.0
    n = 0
    converged = False
    while n < limit and not converged:
        a, b, c, d = p
        rows = []
        for x, y in points:
            if y == 0.0:
                continue
            t = -(x - c)
            t = t * (x - c)
            t = t / 2.0
            if variant == "bb":
                t = t / (b * b)
            else:
                t = t / b
                t = t / b
            e = math.exp(t)
            r = e * a + d - y
            j0 = e
            j1 = (x - c) * a * (x - c) / b / b / b * j0
            j2 = (x - c) * a / b / b * j0
            rows.append(([j0, j1, j2, 1.0], r))
        N = [[0.0] * 4 for _ in range(4)]
        g = [0.0] * 4
        for J, r in rows:
            for j in range(4):
                g[j] = g[j] - J[j] * r
            for k in range(4):
                for j in range(k, 4):
                    N[k][j] = J[k] * J[j] + N[k][j]
        for k in range(4):
            for j in range(k):
                N[k][j] = N[j][k]
        for k in range(3):
            piv = N[k][k]
            for j in range(k + 1, 4):
                N[k][j] = N[k][j] / piv
            g[k] = g[k] / piv
            for i in range(k + 1, 4):
                f = N[i][k]
                for j in range(k + 1, 4):
                    N[i][j] = N[i][j] - f * N[k][j]
                g[i] = g[i] - f * g[k]
        s = [0.0] * 4
        s[3] = g[3] / N[3][3]
        for k in (2, 1, 0):
            v = g[k]
            for j in range(k + 1, 4):
                v = v - N[k][j] * s[j]
            s[k] = v
        p = [s[k] + p[k] for k in range(4)]
        q = [abs(s[k] / p[k] * 100.0) for k in range(4)]
        converged = all(not (qk >= conv) for qk in q)
        n += 1
        yield n, p, q


def read_values(path):
    """The lines of a values file: {iteration: [a, b, c, d]}, in file order."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            values[int(fields[0])] = [float.fromhex(v) for v in fields[1:5]]
    return values


def check(path, variant):
    pinned = read_values(path)
    computed = {n: p for n, p, _ in iterations(variant)}
    problems = []
    if sorted(pinned) != sorted(computed):
        problems.append("iterations: pinned %s, computed %s" % (sorted(pinned), sorted(computed)))
    for n in sorted(set(pinned) & set(computed)):
        for name, want, got in zip("abcd", pinned[n], computed[n]):
            if want.hex() != got.hex():
                problems.append("iteration %d: %s pinned %s, computed %s"
                                % (n, name, want.hex(), got.hex()))
    for problem in problems:
        print(problem)
    print("mismatch" if problems else "match")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--variant", choices=["bb"], default="")
    parser.add_argument("--check", metavar="VALUES")
    args = parser.parse_args()
    if args.check:
        return check(args.check, args.variant)
    for n, p, q in iterations(args.variant):
        print(n, " ".join(v.hex() for v in p), " ".join("%.16e" % v for v in q))
    return 0


if __name__ == "__main__":
    sys.exit(main())
