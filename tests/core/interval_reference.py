#!/usr/bin/python3
"""Independent reference for the profile-likelihood intervals (ProfileIntervalsTest):
each bound found by SciPy's brentq on a profile whose every point is a Nelder-Mead
minimisation over the other three parameters, of objectives written here in numpy
(method_reference.py's, and least squares' own), with the rise taken from SciPy's F
distribution. Nothing is shared with the C++ code but the data.

Cases (tests/data/methods/ and examples/):
  pairs_ls       examples/pairs.txt, least squares: SSR rises by 1 + F^-1(p; 1, n-4)/(n-4)
  counts_poisson tests/data/methods/counts.txt, the Poisson likelihood, -log L rises by 1/2
  peak300_poisson_50      peak300.txt in 50 bins, Poisson
  peak300_unbinned_50     peak300.txt, the extended unbinned likelihood: s, B, c, b,
                          a and the fraction in coordinates of their own, d from B
p = erf(1/sqrt(2)), one standard error's probability.

Least squares' profile points are minimised by SciPy's least_squares (Levenberg-Marquardt
with the analytic Jacobian), the likelihoods' by Nelder-Mead, which takes the likelihood
cases some 25 minutes of one core: the ctest recomputes pairs_ls alone.

Usage:
  interval_reference.py --pin SOURCE_DIR VALUES     writes the bounds
  interval_reference.py --check SOURCE_DIR VALUES   recomputes them and compares
  [--cases NAME,...]                                only these cases (--pin keeps the
                                                    others' lines)
                                                    (relative 1e-6 of the larger of the
                                                    bound and the interval's width)
Values: "case quantity lower upper".
"""
import argparse
import math
import os
import sys

import numpy as np
from scipy.optimize import brentq, least_squares, minimize
from scipy.stats import f as f_distribution

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import method_reference as mr  # noqa: E402

P = math.erf(1 / math.sqrt(2))


def nelder_mead(fun, start):
    scale = np.array([abs(v) if v else 1.0 for v in start])
    z = np.ones(len(start))
    best = None
    for _ in range(6):
        r = minimize(lambda u: fun(u * scale), z, method="Nelder-Mead",
                     options=dict(xatol=1e-13, fatol=1e-14, maxiter=100000, maxfev=100000,
                                  adaptive=True))
        moved = np.max(np.abs(r.x - z))
        z = r.x
        best = r.fun
        if moved < 1e-12:
            break
    return list(z * scale), best


class Profiler:
    """The profile of fun(theta) along psi, theta = to_native(psi, eta); each point
    minimised by `minimise(objective of eta, start)` (Nelder-Mead unless given)."""

    def __init__(self, fun, to_native, eta_hat, minimise=None):
        self.fun, self.to_native = fun, to_native
        self.points = []
        self.eta_hat = list(eta_hat)
        self.minimise = minimise

    def __call__(self, psi):
        start = self.eta_hat
        if self.points:
            start = min(self.points, key=lambda p: abs(p[0] - psi))[1]
        if self.minimise is not None:
            eta, value = self.minimise(psi, start)
        else:
            eta, value = nelder_mead(lambda e: self.fun(self.to_native(psi, e)), start)
        self.points.append((psi, eta))
        return value


def bounds(fun, to_native, psi_hat, eta_hat, error, rise, minimise=None):
    minimum = fun(to_native(psi_hat, eta_hat))
    profile = Profiler(fun, to_native, eta_hat, minimise)
    out = []
    for side in (-1, 1):
        inside, outside = psi_hat, None
        for k in range(7):
            psi = psi_hat + side * error * 2 ** k
            if profile(psi) - minimum - rise >= 0:
                outside = psi
                break
            inside = psi
        if outside is None:
            out.append(None)
            continue
        out.append(brentq(lambda v: profile(v) - minimum - rise, inside, outside,
                          xtol=1e-12 * max(abs(psi_hat), error), rtol=1e-14))
    return out


def native(k):
    def to_native(psi, eta):
        theta = list(eta)
        theta.insert(k, psi)
        return theta
    return to_native


def others(theta, k):
    return [v for i, v in enumerate(theta) if i != k]


def case_bounds(source, name):
    """Every quantity's bounds of one case, from its optimum and standard errors found
    here too (Nelder-Mead, and the errors from mpmath's Hessian in method_reference)."""
    out = {}
    if name == "pairs_ls":
        numbers = mr.read_numbers(os.path.join(source, "examples", "pairs.txt"))
        pts = [(x, y) for x, y in zip(numbers[0::2], numbers[1::2]) if y != 0]
        xs, ys = np.array([p[0] for p in pts]), np.array([p[1] for p in pts])

        def residuals(p):
            a, b, c, d = p
            return a * np.exp(-(xs - c) ** 2 / (2 * b * b)) + d - ys

        def jacobian(p):
            a, b, c, d = p
            E = np.exp(-(xs - c) ** 2 / (2 * b * b))
            return np.stack([E, a * E * (xs - c) ** 2 / b ** 3, a * E * (xs - c) / b ** 2,
                             np.ones_like(xs)], axis=1)

        def fun(p):
            if p[1] == 0:
                return float("inf")
            return 0.5 * float(np.sum(residuals(p) ** 2))

        def squares(start, free):
            """Least squares over the parameters `free`, the others at start's values;
            Levenberg-Marquardt with the analytic Jacobian, tolerances 1e-15."""
            def full(v):
                p = list(start)
                for k, vk in zip(free, v):
                    p[k] = vk
                return p
            r = least_squares(lambda v: residuals(full(v)),
                              [start[k] for k in free],
                              jac=lambda v: jacobian(full(v))[:, free], method="lm",
                              xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=100000)
            return full(list(r.x))
        theta = squares([40.0, 1.0, 4.0, 5.0], [0, 1, 2, 3])
        minimum = fun(theta)
        n = len(pts)
        rise = minimum * f_distribution.ppf(P, 1, n - 4) / (n - 4)
        # The steps of the bracketing: the standard errors s^2 (J^T J)^-1.
        J = jacobian(theta)
        cov = np.linalg.inv(J.T @ J) * (2 * minimum / (n - 4))
        for k, key in enumerate("abcd"):
            error = float(math.sqrt(cov[k, k]))
            rest = [j for j in range(4) if j != k]

            def minimise(psi, eta, k=k, rest=rest):
                p = native(k)(psi, eta)
                p = squares(p, rest)
                return others(p, k), fun(p)
            out[key] = bounds(fun, native(k), theta[k], others(theta, k), error, rise, minimise)
        return out
    data = os.path.join(source, "tests", "data", "methods")
    if name in ("counts_poisson", "peak300_poisson_50"):
        if name == "counts_poisson":
            numbers = mr.read_numbers(os.path.join(data, "counts.txt"))
            pts = sorted(zip(numbers[0::2], numbers[1::2]))
        else:
            xs_, ys_ = mr.count(mr.read_numbers(os.path.join(data, "peak300.txt")), 50)
            pts = list(zip(xs_, ys_))
        xs, ys = np.array([p[0] for p in pts]), np.array([p[1] for p in pts])

        def fun(p):
            return mr.poisson_nll_fast(xs, ys, p)
        ymax = max(ys)
        start = [ymax, (pts[-1][0] - pts[0][0]) / 10, pts[int(np.argmax(ys))][0], 1.0]
        theta, _ = nelder_mead(fun, start)
        cov = mr.hessian(lambda v: mr.poisson_nll(pts, v, mr.mpmath), theta) ** -1
        for k, key in enumerate("abcd"):
            error = float(math.sqrt(cov[k, k]))
            out[key] = bounds(fun, native(k), theta[k], others(theta, k), error, 0.5)
        return out
    # The extended unbinned likelihood over (s, B, c, b).
    samples = sorted(mr.read_numbers(os.path.join(data, "peak300.txt")))
    arr = np.array(samples)
    lo, hi = samples[0], samples[-1]
    n, w = len(samples), (hi - lo) / 50

    def fun(p):
        return mr.unbinned_nll_fast(arr, lo, hi, p)
    theta, _ = nelder_mead(fun, [0.5 * n, 0.5 * n, 4.5, 1.5])
    cov = mr.hessian(lambda v: mr.unbinned_nll(samples, lo, hi, v, mr.mpmath), theta) ** -1
    for k, key in enumerate(["signal", "background", "c", "b"]):
        error = float(math.sqrt(cov[k, k]))
        out[key] = bounds(fun, native(k), theta[k], others(theta, k), error, 0.5)
    out["d"] = [None if v is None else v * w / (hi - lo) for v in out["background"]]

    def scale(c, b):
        s = abs(b)
        return mr.mass(c, s, lo, hi) * s * math.sqrt(2 * math.pi) / w

    # a: (a, B, c, b) with s = a * scale(c, b).
    def from_height(psi, eta):
        return [psi * scale(eta[1], eta[2]), eta[0], eta[1], eta[2]]
    a_hat = theta[0] / scale(theta[2], theta[3])
    grad = [1 / scale(theta[2], theta[3]), 0.0, 0.0, 0.0]
    # Its error by differences of a(s, c, b) with the covariance of (s, B, c, b).
    for k in (2, 3):
        h = 1e-7 * abs(theta[k])
        up, dn = list(theta), list(theta)
        up[k] += h
        dn[k] -= h
        grad[k] = (up[0] / scale(up[2], up[3]) - dn[0] / scale(dn[2], dn[3])) / (2 * h)
    error = math.sqrt(sum(grad[i] * float(cov[i, j]) * grad[j]
                          for i in range(4) for j in range(4)))
    out["a"] = bounds(fun, from_height, a_hat, theta[1:], error, 0.5)
    # The fraction: (f, N, c, b) with s = f N, B = (1 - f) N.
    total = theta[0] + theta[1]
    fgrad = [theta[1] / total ** 2, -theta[0] / total ** 2]
    ferror = math.sqrt(sum(fgrad[i] * float(cov[i, j]) * fgrad[j]
                           for i in range(2) for j in range(2)))
    out["fraction"] = bounds(fun, lambda psi, eta: [psi * eta[0], (1 - psi) * eta[0], eta[1],
                                                      eta[2]],
                             theta[0] / total, [total, theta[2], theta[3]], ferror, 0.5)
    return out


CASES = ["pairs_ls", "counts_poisson", "peak300_poisson_50", "peak300_unbinned_50"]


def all_lines(source, cases=None):
    lines = []
    for name in cases or CASES:
        for key, (lower, upper) in case_bounds(source, name).items():
            lines.append(f"{name} {key} {lower!r} {upper!r}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--pin", nargs=2, metavar=("SOURCE_DIR", "VALUES"))
    group.add_argument("--check", nargs=2, metavar=("SOURCE_DIR", "VALUES"))
    parser.add_argument("--cases", help="only these cases, comma-separated; --pin then "
                                        "replaces their lines and keeps the others")
    args = parser.parse_args()
    cases = args.cases.split(",") if args.cases else None
    if args.pin:
        source, values = args.pin
        kept = []
        if cases and os.path.exists(values):
            with open(values) as f:
                kept = [line.rstrip("\n") for line in f
                        if not line.startswith("#") and line.strip() and
                        line.split()[0] not in cases]
        lines = kept + all_lines(source, cases)
        order = {name: i for i, name in enumerate(CASES)}
        lines.sort(key=lambda line: order[line.split()[0]])
        with open(values, "w") as f:
            f.write("# case quantity lower upper: written by interval_reference.py --pin\n")
            f.writelines(line + "\n" for line in lines)
        return 0
    source, values = args.check
    pinned = {}
    with open(values) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            case, key, lower, upper = line.split()
            pinned[(case, key)] = (float(lower), float(upper))
    ok = True
    for line in all_lines(source, cases):
        case, key, lower, upper = line.split()
        want = pinned.get((case, key))
        got = (float(lower), float(upper))
        width = abs(want[1] - want[0]) if want else 0
        for g, w_ in zip(got, want or (None, None)):
            if w_ is None or abs(g - w_) > 1e-6 * max(abs(w_), width):
                print(f"{case} {key}: {got} against {want}")
                ok = False
    print("match" if ok else "mismatch")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
