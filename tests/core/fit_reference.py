#!/usr/bin/env python3
"""Independent reference for GaussFitTest: the Gauss-Newton iteration written out in
Python floats (IEEE doubles, one rounding per operation, libm's exp), in the order the
fit must use. Prints the parameters after each iteration as hexadecimal doubles.

Usage: fit_reference.py [variant]   variant "bb" divides by b*b once instead of twice,
to show that the pinned values notice a change of order.
"""
import math
import sys

variant = sys.argv[1] if len(sys.argv) > 1 else ""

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
    print(n, " ".join(v.hex() for v in p), " ".join("%.16e" % v for v in q))
