#!/usr/bin/python3
"""Independent reference for GeneralLeastSquaresTest: weighted, held-parameter and
sloped-baseline least-squares fits, found by SciPy's least_squares (Levenberg-Marquardt
with the analytic Jacobian written here, tolerances 1e-15) and polished by Gauss-Newton
steps in mpmath at 40 digits, with the standard errors from the inverse of J^T W J formed
in mpmath (times s^2 = SSR/dof without weights), and the chi-square probability from
SciPy's chi2.sf.

Model: f(x) = a exp(-(x - c)^2 / (2 b^2)) + d [+ e (x - m)], m the mean x of the points
with y != 0 (only those are fitted).

Data sets (tests/data/general/), each line "x y" or "x y sigma":
  diffraction.txt  a powder diffraction reflection as a diffractometer records it: a
                   pseudo-Voigt line (Lorentzian share 0.35) of the Cu K-alpha1/alpha2
                   doublet at 2theta = 28.44 deg on a sloping background, 0.01 deg steps
                   from 27.6 to 29.4 deg, Poisson counts, sigma = sqrt(max(y, 1))
  peak.txt         200 pairs of a Gaussian (a 40, b 0.8, c 5, d 6) with normal noise 1
  weighted.txt     150 triples of a Gaussian with noise of its own sigma per point
Cases (name data baseline weights held):

Usage:
  general_reference.py --make DATADIR VALUES   draws the data sets (fixed seed), writes
                                               them and the values
  general_reference.py --pin DATADIR VALUES    writes the values of the data as they are
  general_reference.py --check DATADIR VALUES  recomputes and compares (relative 1e-9 for
                                               the parameters, 1e-9 for the errors)
Values: "case quantity value", quantity one of a b c d e, a_error .. e_error, chi_square,
chi_square_p, points.
"""
import argparse
import math
import os
import sys

import mpmath
import numpy as np
from scipy.optimize import least_squares
from scipy.stats import chi2

mpmath.mp.dps = 40

# name, data file, linear baseline, weighted, held {name: value or None (its start)}, start
CASES = [
    ("diffraction_linear_weighted", "diffraction.txt", True, True, {},
     [900.0, 0.05, 28.4, 100.0, 0.0]),
    ("diffraction_linear", "diffraction.txt", True, False, {}, [900.0, 0.05, 28.4, 100.0, 0.0]),
    ("diffraction_constant_weighted", "diffraction.txt", False, True, {},
     [900.0, 0.05, 28.4, 100.0, 0.0]),
    ("peak_held_d", "peak.txt", False, False, {"d": 6.0}, [35.0, 1.0, 4.8, 6.0, 0.0]),
    ("peak_held_bc", "peak.txt", False, False, {"b": 0.8, "c": 5.0}, [35.0, 0.8, 5.0, 5.0, 0.0]),
    ("peak_linear_held_e", "peak.txt", True, False, {"e": 0.0}, [35.0, 1.0, 4.8, 5.0, 0.0]),
    ("weighted", "weighted.txt", False, True, {}, [20.0, 1.5, 0.5, 2.0, 0.0]),
    ("weighted_held_a", "weighted.txt", False, True, {"a": 25.0}, [25.0, 1.5, 0.5, 2.0, 0.0]),
]
NAMES = "abcde"


def read(path):
    rows = [[float(v) for v in line.split()] for line in open(path) if line.strip()]
    return rows


def make(datadir):
    rng = np.random.default_rng(20261218)
    os.makedirs(datadir, exist_ok=True)
    # The diffraction reflection.
    x = np.round(np.arange(27.6, 29.4 + 1e-9, 0.01), 2)
    eta, fwhm = 0.35, 0.11

    def pseudo_voigt(x, centre, height):
        g = np.exp(-4 * math.log(2) * ((x - centre) / fwhm) ** 2)
        lo = 1 / (1 + 4 * ((x - centre) / fwhm) ** 2)
        return height * (eta * lo + (1 - eta) * g)
    # K-alpha2 at the same d spacing, half as strong.
    lam1, lam2 = 1.540562, 1.544390
    t1 = 28.44
    t2 = 2 * math.degrees(math.asin(lam2 / lam1 * math.sin(math.radians(t1 / 2))))
    mean = pseudo_voigt(x, t1, 1000.0) + pseudo_voigt(x, t2, 500.0) + 120.0 - 25.0 * (x - 28.5)
    y = rng.poisson(mean).astype(float)
    with open(os.path.join(datadir, "diffraction.txt"), "w") as f:
        for xi, yi in zip(x, y):
            f.write(f"{xi:.2f} {yi:.0f} {math.sqrt(max(yi, 1.0)):.6f}\n")
    # A plain peak with normal noise.
    x = np.linspace(0.0, 10.0, 200)
    y = 40.0 * np.exp(-(x - 5.0) ** 2 / (2 * 0.8 ** 2)) + 6.0 + rng.normal(0.0, 1.0, x.size)
    with open(os.path.join(datadir, "peak.txt"), "w") as f:
        for xi, yi in zip(x, y):
            f.write(f"{xi:.6f} {yi:.6f}\n")
    # Triples with a sigma per point.
    x = np.linspace(-5.0, 6.0, 150)
    s = 0.3 + 1.2 * rng.random(x.size)
    y = 22.0 * np.exp(-(x - 0.4) ** 2 / (2 * 1.3 ** 2)) + 2.5 + rng.normal(0.0, 1.0, x.size) * s
    with open(os.path.join(datadir, "weighted.txt"), "w") as f:
        for xi, yi, si in zip(x, y, s):
            f.write(f"{xi:.6f} {yi:.6f} {si:.6f}\n")


def fit(rows, linear, weighted, held, start):
    pts = [r for r in rows if r[1] != 0.0]
    x = np.array([r[0] for r in pts])
    y = np.array([r[1] for r in pts])
    sigma = np.array([r[2] for r in pts]) if weighted else np.ones(len(pts))
    m = float(np.sum(x) / len(x)) if linear else 0.0
    q0 = list(start)
    for name, value in held.items():
        if value is not None:
            q0[NAMES.index(name)] = value
    free = [k for k in range(5) if NAMES[k] not in held and (k < 4 or linear)]

    def full(p):
        q = list(q0)
        for k, v in zip(free, p):
            q[k] = v
        return q

    def residuals(p):
        a, b, c, d, e = full(p)
        f = a * np.exp(-(x - c) ** 2 / (2 * b * b)) + d + (e * (x - m) if linear else 0.0)
        return (f - y) / sigma

    def jacobian(p):
        a, b, c, d, e = full(p)
        E = np.exp(-(x - c) ** 2 / (2 * b * b))
        cols = [E, a * E * (x - c) ** 2 / b ** 3, a * E * (x - c) / b ** 2, np.ones_like(x), x - m]
        return np.stack([cols[k] / sigma for k in free], axis=1)

    r = least_squares(residuals, [q0[k] for k in free], jac=jacobian, method="lm",
                      xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=100000)
    # Gauss-Newton polish and the errors in mpmath.
    X = [mpmath.mpf(v) for v in x]
    Y = [mpmath.mpf(v) for v in y]
    S = [mpmath.mpf(v) for v in sigma]
    M = mpmath.mpf(sum(X) / len(X)) if linear else mpmath.mpf(0)
    if linear:
        M = mpmath.fsum(X) / len(X)
    p = [mpmath.mpf(v) for v in r.x]

    def rows_of(p):
        q = [mpmath.mpf(v) for v in q0]
        for k, v in zip(free, p):
            q[k] = v
        a, b, c, d, e = q
        J, R = [], []
        for xi, yi, si in zip(X, Y, S):
            E = mpmath.exp(-(xi - c) ** 2 / (2 * b * b))
            f = a * E + d + (e * (xi - M) if linear else 0)
            cols = [E, a * E * (xi - c) ** 2 / b ** 3, a * E * (xi - c) / b ** 2, 1, xi - M]
            J.append([cols[k] / si for k in free])
            R.append((f - yi) / si)
        return mpmath.matrix(J), mpmath.matrix(R)
    for _ in range(30):
        J, R = rows_of(p)
        step = mpmath.lu_solve(J.T * J, -(J.T * R))
        p = [pi + si for pi, si in zip(p, step)]
        if max(abs(si / pi) for si, pi in zip(step, p)) < mpmath.mpf(10) ** -30:
            break
    J, R = rows_of(p)
    chi = mpmath.fsum(v * v for v in R)
    dof = len(pts) - len(free)
    cov = (J.T * J) ** -1
    if not weighted:
        cov = cov * chi / dof
    q = full([float(v) for v in p])
    out = {"points": len(pts)}
    for k in range(5 if linear else 4):
        out[NAMES[k]] = q[k]
        if k in free:
            out[NAMES[k] + "_error"] = float(mpmath.sqrt(cov[free.index(k), free.index(k)]))
    if weighted:
        out["chi_square"] = float(chi)
        out["chi_square_p"] = float(chi2.sf(float(chi), dof))
    return out


def all_lines(datadir):
    lines = []
    for name, data, linear, weighted, held, start in CASES:
        values = fit(read(os.path.join(datadir, data)), linear, weighted, held, start)
        for key, value in values.items():
            lines.append(f"{name} {key} {value!r}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--make", action="store_true")
    mode.add_argument("--pin", action="store_true")
    mode.add_argument("--check", action="store_true")
    parser.add_argument("datadir")
    parser.add_argument("values")
    args = parser.parse_args()
    if args.make:
        make(args.datadir)
    if args.make or args.pin:
        with open(args.values, "w") as f:
            f.write("\n".join(all_lines(args.datadir)) + "\n")
        return 0
    want = {}
    for line in open(args.values):
        case, key, value = line.split()
        want[(case, key)] = float(value)
    bad = 0
    got = {}
    for line in all_lines(args.datadir):
        case, key, value = line.split()
        got[(case, key)] = float(value)
    for k in sorted(set(want) | set(got)):
        w, g = want.get(k), got.get(k)
        if w is None or g is None or abs(w - g) > 1e-9 * max(abs(w), abs(g), 1e-300):
            print("differs:", k, w, g)
            bad += 1
    print("match" if bad == 0 else f"{bad} differ")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
