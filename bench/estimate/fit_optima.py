#!/usr/bin/python3
"""The least-squares optimum of every case that `estimate_measure dump` writes.

Reads the dump on standard input (or the file named first) and writes one line per case:
    NAME ok A B C D N        a proper minimum, found from the generating parameters,
                             and the number N of points that take part
    NAME reject REASON       not one (optimizer failed, not finite, b = 0, rank-deficient
                             Jacobian, J'J not positive definite)
Only points with y != 0 take part, as in the fit. SciPy's least_squares (trust region,
tolerances 1e-15, then Gauss-Newton steps solved by QR while they lower the cost) runs
on x and y scaled to about 1, x shifted by a data value near the middle so that the
differences are exact for peaks far from x = 0.
"""
import multiprocessing
import sys

import numpy as np
from scipy.optimize import least_squares


def read_cases(stream):
    lines = stream.read().split("\n")
    i = 0
    while i < len(lines):
        head = lines[i].split()
        i += 1
        if not head:
            continue
        name, category, n = head[1], head[2], int(head[3])
        truth = [float(v) for v in head[4:8]]
        block = np.array([[float(v) for v in l.split()] for l in lines[i:i + n]]).reshape(n, 2)
        i += n
        yield name, truth, block


def model(p, x):
    a, b, c, d = p
    return a * np.exp(-(x - c) ** 2 / (2.0 * b * b)) + d


def jacobian(p, x, y):
    a, b, c, d = p
    e = np.exp(-(x - c) ** 2 / (2.0 * b * b))
    return np.column_stack([e, a * e * (x - c) ** 2 / b ** 3, a * e * (x - c) / b ** 2,
                            np.ones_like(x)])


def polish(p, x, y):
    """Gauss-Newton steps solved by least squares (QR), while they lower the cost."""
    cost = np.sum((model(p, x) - y) ** 2)
    for _ in range(20):
        J = jacobian(p, x, y)
        step = np.linalg.lstsq(J, y - model(p, x), rcond=None)[0]
        trial = p + step
        trial_cost = np.sum((model(trial, x) - y) ** 2)
        if not np.isfinite(trial_cost) or trial_cost > cost:
            break
        p, done, cost = trial, trial_cost >= cost * (1.0 - 1e-15), trial_cost
        if done:
            break
    return p


def optimum(job):
    name, truth, block = job
    keep = block[:, 1] != 0.0
    x, y = block[keep, 0], block[keep, 1]
    if len(x) < 4:
        return f"{name} reject too-few-points"
    # Work on x and y scaled to about 1, so that the tolerances mean the same for any
    # scale; the shift is by a data value, exact for peaks far from x = 0.
    x0 = np.sort(x)[len(x) // 2]
    sx = max(np.max(x) - np.min(x), np.finfo(float).tiny)
    sy = np.max(np.abs(y))
    xs, ys = (x - x0) / sx, y / sy
    start = np.array([truth[0] / sy, truth[1] / sx, (truth[2] - x0) / sx, truth[3] / sy])
    try:
        with np.errstate(all="ignore"):
            fit = least_squares(lambda p: model(p, xs) - ys, start,
                                jac=lambda p: jacobian(p, xs, ys), method="trf",
                                x_scale="jac", xtol=1e-15, ftol=1e-15, gtol=1e-15,
                                max_nfev=20000)
            p = polish(fit.x, xs, ys) if fit.status > 0 else fit.x
    except (ValueError, np.linalg.LinAlgError) as error:
        return f"{name} reject {type(error).__name__}"
    if fit.status <= 0:
        return f"{name} reject not-converged"
    if not np.all(np.isfinite(p)) or p[1] == 0.0:
        return f"{name} reject not-finite"
    J = jacobian(p, xs, ys)
    if not np.all(np.isfinite(J)) or np.linalg.matrix_rank(J) < 4:
        return f"{name} reject rank"
    try:
        np.linalg.cholesky(J.T @ J)
    except np.linalg.LinAlgError:
        return f"{name} reject not-positive-definite"
    a, b, c, d = p[0] * sy, abs(p[1]) * sx, p[2] * sx + x0, p[3] * sy
    return f"{name} ok {a!r} {b!r} {c!r} {d!r} {len(x)}"


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    jobs = list(read_cases(stream))
    with multiprocessing.Pool(2) as pool:
        for line in pool.imap(optimum, jobs, chunksize=8):
            print(line)


if __name__ == "__main__":
    main()
