#!/usr/bin/python3
"""Independent reference for FitMethodTest: the optima of the Poisson and the unbinned
likelihood fits found by SciPy's derivative-free Nelder-Mead minimisation of the same
negative log-likelihoods, and their standard errors from the Hessian of -log L formed
by central differences in mpmath at 40 digits (so nothing here shares a formula for a
derivative with the C++ code).

The unbinned fit is the extended one: -log L = (s + B) - sum ln lambda(x_i) over
(s, B, c, b), lambda = s N(x; c, b)/Z + B/(max - min).

Data sets (tests/data/methods/):
  peak300.txt    300 samples: 60 % a Gaussian (c = 5, sigma = 1) cut to [0, 10], 40 % flat
  peak3000.txt   3000 samples of the same
  counts.txt     80 pairs x, y with whole y (Poisson counts of 12 exp(..) + 2)
Cases: (data set, method, bins), bins being the histogram's for samples; method
"poisson_integral" is the Poisson fit with each bin's expectation the model's mean over
it (erf from math and mpmath, nothing of the C++ code's tails).

Usage:
  method_reference.py --make DATADIR VALUES   draws the data sets (numpy, fixed seed),
                                              writes them and the reference values
  method_reference.py --pin DATADIR VALUES    writes the reference values of the data
                                              files as they are
  method_reference.py --check DATADIR VALUES  recomputes the values from the data
                                              files and compares them with VALUES
                                              (relative 1e-7 for the optima, 1e-5 for the
                                              errors); prints "match" or each difference,
                                              exit status 0 or 1
Values: one line per quantity, "case quantity value".
"""
import argparse
import math
import sys

import mpmath
import numpy as np
from scipy.optimize import minimize

CASES = [("peak300", "poisson", 50), ("peak300", "unbinned", 50),
         ("peak3000", "poisson", 500), ("peak3000", "unbinned", 500),
         ("counts", "poisson", 0),
         ("peak300", "poisson_integral", 20), ("peak3000", "poisson_integral", 50)]


def draw(rng, n):
    out = []
    while len(out) < n:
        if rng.random() < 0.6:
            x = rng.normal(5.0, 1.0)
            if not 0.0 <= x <= 10.0:
                continue
        else:
            x = rng.uniform(0.0, 10.0)
        out.append(x)
    return out


def count(samples, bins):
    """The histogram exactly as counting makes it: width rounded once, a sample on an
    edge in the lower bin, x the mean of the bin's samples; empty bins at their centre
    min + (k + 1/2) w."""
    s = sorted(samples)
    lo, hi = s[0], s[-1]
    w = (hi - lo) / bins
    sums, ys = [0.0] * bins, [0.0] * bins
    k = 0
    for x in s:
        while k < bins and (k * w + lo > x or not ((k + 1) * w + lo >= x)):
            k += 1
        if k == bins:
            break
        sums[k] += x
        ys[k] += 1.0
    xs = [sums[j] / ys[j] if ys[j] else (j + 0.5) * w + lo for j in range(bins)]
    return xs, ys


def read_numbers(path):
    with open(path) as f:
        return [float(t) for t in f.read().split()]


def poisson_nll(bins, p, lib=math):
    a, b, c, d = p
    total = 0
    for x, y in bins:
        mu = a * lib.exp(-(x - c) ** 2 / (2 * b * b)) + d
        if mu < 0 or (mu == 0 and y > 0):
            return float("inf")
        total += mu - (y * lib.log(mu) if y else 0)
    return total


def bin_mean(lo, hi, p, lib=math):
    """The model's mean over [lo, hi]: d + a |b| sqrt(pi/2) (erf(beta') - erf(alpha'))/w,
    with the limits over |b| sqrt(2)."""
    a, b, c, d = p
    s = abs(b)
    r2 = lib.sqrt(2)
    return d + a * s * lib.sqrt(lib.pi / 2) * (lib.erf((hi - c) / (s * r2))
                                               - lib.erf((lo - c) / (s * r2))) / (hi - lo)


def integral_nll(edges, ys, p, lib=math):
    total = 0
    if p[1] == 0:
        return float("inf")
    for k, y in enumerate(ys):
        mu = bin_mean(edges[k], edges[k + 1], p, lib)
        if mu < 0 or (mu == 0 and y > 0):
            return float("inf")
        total += mu - (y * lib.log(mu) if y else 0)
    return total


def poisson_nll_fast(xs, ys, p):
    """The same as poisson_nll in numpy, for the many calls of the minimisation."""
    a, b, c, d = p
    mu = a * np.exp(-(xs - c) ** 2 / (2 * b * b)) + d
    if np.any(mu < 0) or np.any((mu == 0) & (ys > 0)):
        return float("inf")
    with np.errstate(divide="ignore"):
        return float(np.sum(mu - np.where(ys > 0, ys * np.log(np.where(mu > 0, mu, 1)), 0)))


def unbinned_nll_fast(samples, lo, hi, p):
    """The extended likelihood: (s + B) - sum ln(s N(x; c, b)/Z + B/(hi - lo))."""
    sig, back, c, b = p
    if b == 0:
        return float("inf")
    s = abs(b)
    norm = sig / (s * math.sqrt(2 * math.pi) * mass(c, s, lo, hi))
    lam = norm * np.exp(-((samples - c) / s) ** 2 / 2) + back / (hi - lo)
    if np.any(lam <= 0):
        return float("inf")
    return float(sig + back - np.sum(np.log(lam)))


def mass(c, s, lo, hi, lib=math):
    return (lib.erf((hi - c) / (s * lib.sqrt(2))) - lib.erf((lo - c) / (s * lib.sqrt(2)))) / 2


def unbinned_nll(samples, lo, hi, p, lib=math):
    sig, back, c, b = p
    if b == 0:
        return float("inf")
    s = abs(b)
    norm = sig / (s * lib.sqrt(2 * lib.pi) * mass(c, s, lo, hi, lib))
    bg = back / (hi - lo)
    return sig + back - sum(lib.log(norm * lib.exp(-((x - c) / s) ** 2 / 2) + bg)
                            for x in samples)


def minimise(fun, start):
    """Nelder-Mead on parameters scaled by the start, restarted until it stands still."""
    scale = np.array([abs(v) if v else 1.0 for v in start])
    z = np.ones(len(start))
    for _ in range(8):
        r = minimize(lambda u: fun(u * scale), z, method="Nelder-Mead",
                     options=dict(xatol=1e-14, fatol=1e-15, maxiter=200000, maxfev=200000,
                                  adaptive=True))
        moved = np.max(np.abs(r.x - z))
        z = r.x
        if moved < 1e-13:
            break
    return list(z * scale)


def hessian(fun, p):
    mpmath.mp.dps = 40
    q = [mpmath.mpf(v) for v in p]
    h = [abs(v) * mpmath.mpf("1e-12") for v in q]
    n = len(q)
    H = [[0] * n for _ in range(n)]
    for j in range(n):
        for k in range(j, n):
            def at(sj, sk):
                r = list(q)
                r[j] += sj * h[j]
                r[k] += sk * h[k]
                return fun(r)
            v = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * h[j] * h[k])
            H[j][k] = H[k][j] = v
    return mpmath.matrix(H)


def case_values(datadir, name, method, bins):
    numbers = read_numbers(f"{datadir}/{name}.txt")
    out = {}
    if name == "counts":
        pts = sorted(zip(numbers[0::2], numbers[1::2]))
    else:
        xs, ys = count(numbers, bins)
        pts = list(zip(xs, ys))
    if method == "poisson_integral":
        s = sorted(numbers)
        w = (s[-1] - s[0]) / bins
        edges = [k * w + s[0] for k in range(bins + 1)]
        ys = [y for _, y in pts]
        ymax = max(ys)
        cmax = max(pts, key=lambda t: t[1])[0]
        start = [ymax, (pts[-1][0] - pts[0][0]) / 10, cmax, 1.0]
        p = minimise(lambda v: integral_nll(edges, ys, v), start)
        mpmath.mp.dps = 40
        medges = [mpmath.mpf(e) for e in edges]
        cov = hessian(lambda v: integral_nll(medges, ys, v, mpmath), p) ** -1
        for k, key in enumerate("abcd"):
            out[key] = p[k]
            out[key + "_error"] = float(mpmath.sqrt(cov[k, k]))
        out["log_likelihood"] = -integral_nll(edges, ys, p) - sum(math.lgamma(y + 1) for y in ys)
        mu = [bin_mean(edges[k], edges[k + 1], p) for k in range(bins)]
        out["deviance"] = 2 * sum(m - y + (y * math.log(y / m) if y else 0)
                                  for m, y in zip(mu, ys))
        return out
    if method == "poisson":
        ymax = max(y for _, y in pts)
        cmax = max(pts, key=lambda t: t[1])[0]
        start = [ymax, (pts[-1][0] - pts[0][0]) / 10, cmax, 1.0]
        xs_, ys_ = np.array([x for x, _ in pts]), np.array([y for _, y in pts])
        p = minimise(lambda v: poisson_nll_fast(xs_, ys_, v), start)
        cov = hessian(lambda v: poisson_nll(pts, v, mpmath), p) ** -1
        for k, key in enumerate("abcd"):
            out[key] = p[k]
            out[key + "_error"] = float(mpmath.sqrt(cov[k, k]))
        out["log_likelihood"] = -poisson_nll(pts, p) - sum(math.lgamma(y + 1) for _, y in pts)
        mu = [p[0] * math.exp(-(x - p[2]) ** 2 / (2 * p[1] ** 2)) + p[3] for x, _ in pts]
        out["deviance"] = 2 * sum(m - y + (y * math.log(y / m) if y else 0)
                                  for m, (_, y) in zip(mu, pts))
        return out
    s = sorted(numbers)
    lo, hi = s[0], s[-1]
    n, w = len(s), (hi - lo) / bins
    p = minimise(lambda v: unbinned_nll_fast(np.array(s), lo, hi, v), [0.5 * n, 0.5 * n, 4.5, 1.5])
    cov = hessian(lambda v: unbinned_nll(s, lo, hi, v, mpmath), p) ** -1

    def curve(v, lib):
        sig, back, c, b = v
        a = sig * w / (mass(c, abs(b), lo, hi, lib) * abs(b) * lib.sqrt(2 * lib.pi))
        return [a, b, c, back * w / (hi - lo)]
    mpmath.mp.dps = 40
    q = [mpmath.mpf(v) for v in p]
    J = mpmath.matrix(4, 4)
    for k in range(4):
        hk = abs(q[k]) * mpmath.mpf("1e-15")
        up, dn = list(q), list(q)
        up[k] += hk
        dn[k] -= hk
        cu, cd = curve(up, mpmath), curve(dn, mpmath)
        for i in range(4):
            J[i, k] = (cu[i] - cd[i]) / (2 * hk)
    cov4 = J * cov * J.T
    abcd = [float(v) for v in curve(q, mpmath)]
    for k, key in enumerate("abcd"):
        out[key] = abcd[k]
        out[key + "_error"] = float(mpmath.sqrt(cov4[k, k]))
    out["signal"] = p[0]
    out["signal_error"] = float(mpmath.sqrt(cov[0, 0]))
    out["background"] = p[1]
    out["background_error"] = float(mpmath.sqrt(cov[1, 1]))
    total = q[0] + q[1]
    grad = mpmath.matrix([[q[1] / total ** 2, -q[0] / total ** 2]])
    out["fraction"] = p[0] / (p[0] + p[1])
    out["fraction_error"] = float(mpmath.sqrt((grad * cov[0:2, 0:2] * grad.T)[0, 0]))
    out["log_likelihood"] = -unbinned_nll(s, lo, hi, p)
    xs, ys = count(numbers, bins)
    mu = [abcd[0] * math.exp(-(x - abcd[2]) ** 2 / (2 * abcd[1] ** 2)) + abcd[3] for x in xs]
    out["deviance"] = 2 * sum(m - y + (y * math.log(y / m) if y else 0) for m, y in zip(mu, ys))
    return out


def all_values(datadir):
    lines = []
    for name, method, bins in CASES:
        for key, v in case_values(datadir, name, method, bins).items():
            lines.append(f"{name}/{method}/{bins} {key} {v!r}")
    return lines


def pin(datadir, values):
    with open(values, "w") as f:
        f.write("# case quantity value: written by method_reference.py --make\n")
        f.writelines(line + "\n" for line in all_values(datadir))


def make(datadir, values):
    rng = np.random.default_rng(20261216)
    for n in (300, 3000):
        with open(f"{datadir}/peak{n}.txt", "w") as f:
            f.writelines(f"{x!r}\n" for x in draw(rng, n))
    with open(f"{datadir}/counts.txt", "w") as f:
        for i in range(80):
            x = 0.25 * i
            f.write(f"{x!r} {rng.poisson(12 * math.exp(-(x - 9.0) ** 2 / 8) + 2)}\n")
    with open(values, "w") as f:
        f.write("# case quantity value: written by method_reference.py --make\n")
        f.writelines(line + "\n" for line in all_values(datadir))


def check(datadir, values):
    pinned = {}
    with open(values) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            case, key, v = line.split()
            pinned[(case, key)] = float(v)
    ok = True
    seen = 0
    for line in all_values(datadir):
        case, key, v = line.split()
        seen += 1
        want = pinned.get((case, key))
        tolerance = 1e-5 if key.endswith("_error") else 1e-7
        if want is None or abs(float(v) - want) > tolerance * abs(want):
            print(f"{case} {key}: {v} against {want}")
            ok = False
    if seen != len(pinned):
        print("the number of values differs")
        ok = False
    print("match" if ok else "mismatch")
    return ok


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--make", nargs=2, metavar=("DATADIR", "VALUES"))
    group.add_argument("--check", nargs=2, metavar=("DATADIR", "VALUES"))
    group.add_argument("--pin", nargs=2, metavar=("DATADIR", "VALUES"))
    args = parser.parse_args()
    if args.make:
        make(*args.make)
        return 0
    if args.pin:
        pin(*args.pin)
        return 0
    return 0 if check(*args.check) else 1


if __name__ == "__main__":
    sys.exit(main())
