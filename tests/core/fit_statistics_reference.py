#!/usr/bin/python3
"""Independent reference for FitStatisticsTest: the statistics of a fit recomputed with
mpmath at 60 significant digits from the very points and parameters the C++ side used,
and compared with the values it computed.

Usage: fit_statistics_reference.py TOLERANCE FILE...

Each FILE, as FitStatisticsTest writes it (doubles as C99 hexadecimal floats):
    point X Y            one line per point of the workspace, y = 0 included
    param A B C D
    n N / dof N / ssr V / s2 V / r2 V / fwhm V / area V / gradient V
    unavailable KEY      or "none"
    se K V / fwhm_error V / area_error V / cov J K V / corr J K V   when available
Missing s2, r2 or gradient lines mean the C++ side reported them absent.

For every file it prints the worst relative error of each quantity and checks:
  - every value within TOLERANCE (relative) of the exact one. An off-diagonal covariance
    is measured against se_j * se_k (and a correlation against 1) when that is larger
    than the entry itself: such an entry can be near 0 by the symmetry of the data (the
    correlation of c with a and d at the optimum of a symmetric peak, say), where the
    exact value is a difference of sums far larger than itself and no computation from
    double data and a double exp could give it to a relative 1e-9. The log shows the
    plain relative error of those entries as "(plain)", for information;
  - the scaled gradient max_k |J_k^T r| sqrt((J^T J)^-1_kk) / s where the covariance is
    available, to TOLERANCE relative to the larger of itself and 1000: at an optimum it
    is a difference of sums of products of residuals formed in double, good to about
    1e-16 |y| / s each, which a nearly noiseless fit makes 1e-8 and more;
  - s2 absent exactly when n <= 4, r2 absent exactly when sum (y - mean)^2 = 0;
  - the reason: not_finite when a parameter (or the model at a point) is not finite,
    too_few_points when n <= 4, singular only where the exact normal matrix, scaled to
    a unit diagonal, has a Cholesky pivot below 1e-12 (and never available there).
Exit status 0 when every file passes, 1 otherwise.
"""
import math
import sys

import mpmath
from mpmath import mp, mpf

mp.dps = 60
NAMES = "abcd"


def read_case(path):
    case = {"points": [], "se": {}, "cov": {}, "corr": {}}
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            key = w[0]
            if key == "point":
                case["points"].append((float.fromhex(w[1]), float.fromhex(w[2])))
            elif key == "param":
                case["param"] = [float.fromhex(v) for v in w[1:5]]
            elif key in ("n", "dof"):
                case[key] = int(w[1])
            elif key == "unavailable":
                case[key] = w[1]
            elif key == "se":
                case["se"][int(w[1])] = float.fromhex(w[2])
            elif key in ("cov", "corr"):
                case[key][(int(w[1]), int(w[2]))] = float.fromhex(w[3])
            else:
                case[key] = float.fromhex(w[1])
    return case


def relative_error(value, exact, scale=0):
    """|value - exact| relative to the larger of |exact| and scale."""
    size = max(abs(exact), scale)
    if size == 0:
        return 0.0 if value == 0 else math.inf
    return float(abs(mpf(value) - exact) / size)


def min_scaled_pivot(N):
    """Smallest pivot of the Cholesky factorization of D N D, D = diag(1/sqrt(N_kk))."""
    if any(N[k, k] == 0 for k in range(4)):
        return mpf(0)
    A = mpmath.matrix(4, 4)
    for j in range(4):
        for k in range(4):
            A[j, k] = N[j, k] / mpmath.sqrt(N[j, j] * N[k, k])
    smallest = mpf(1)
    L = mpmath.matrix(4, 4)
    for j in range(4):
        pivot = A[j, j] - sum(L[j, k] ** 2 for k in range(j))
        smallest = min(smallest, pivot)
        if pivot <= 0:
            return smallest
        L[j, j] = mpmath.sqrt(pivot)
        for i in range(j + 1, 4):
            L[i, j] = (A[i, j] - sum(L[i, k] * L[j, k] for k in range(j))) / L[j, j]
    return smallest


def check(path, tolerance):
    case = read_case(path)
    failures = []
    errors = {}

    def compare(name, value, exact, scale=0):
        if scale:
            # For the log only: the plain relative error of an entry measured on a scale.
            plain = relative_error(value, exact)
            errors["(plain)"] = max(errors.get("(plain)", 0.0), plain)
        err = relative_error(value, exact, scale)
        group = name.split("[")[0]
        errors[group] = max(errors.get(group, 0.0), err)
        if not err <= tolerance:
            failures.append("%s = %r, exact %s (relative error %.3g)"
                            % (name, value, mpmath.nstr(exact, 20), err))

    def expect(condition, text):
        if not condition:
            failures.append(text)

    used = [(x, y) for x, y in case["points"] if y != 0.0]
    n = len(used)
    expect(case["n"] == n, "n = %d, expected %d" % (case["n"], n))
    expect(case["dof"] == n - 4, "dof = %d, expected %d" % (case["dof"], n - 4))
    expect(("s2" in case) == (n > 4), "s2 present must mean n > 4")
    reason = case["unavailable"]
    available = reason == "none"
    expect(available == bool(case["se"]), "errors present must mean no reason")

    a, b, c, d = case["param"]
    kfwhm = 2 * mpmath.sqrt(2 * mpmath.log(2))
    if math.isfinite(b):
        compare("fwhm", case["fwhm"], kfwhm * abs(mpf(b)))
        if math.isfinite(a):
            compare("area", case["area"], mpf(a) * abs(mpf(b)) * mpmath.sqrt(2 * mpmath.pi))
    if not all(math.isfinite(v) for v in case["param"]):
        expect(reason == "not_finite", "non-finite parameters give %s" % reason)
        return failures, errors
    if b == 0.0:
        # The derivatives divide by b (and the model is 0/0 at x = c).
        expect(reason == "not_finite", "b = 0 gives %s" % reason)
        return failures, errors

    a, b, c, d = (mpf(v) for v in case["param"])

    N = mpmath.matrix(4, 4)
    ssr = mpf(0)
    g = [mpf(0)] * 4
    for x, y in used:
        dx = mpf(x) - c
        e = mpmath.exp(-dx * dx / (2 * b * b))
        r = a * e + d - y
        ssr += r * r
        J = [e, a * e * dx * dx / b ** 3, a * e * dx / b ** 2, mpf(1)]
        for j in range(4):
            g[j] += J[j] * r
            for k in range(4):
                N[j, k] += J[j] * J[k]
    compare("ssr", case["ssr"], ssr)
    if n > 4:
        s2 = ssr / (n - 4)
        compare("s2", case["s2"], s2)
    if n > 0:
        mean = sum(mpf(y) for _, y in used) / n
        total = sum((mpf(y) - mean) ** 2 for _, y in used)
    else:
        total = mpf(0)
    expect(("r2" in case) == (total > 0), "r2 present must mean sum (y - mean)^2 > 0")
    if total > 0:
        compare("r2", case["r2"], 1 - ssr / total)

    if n <= 4:
        expect(reason == "too_few_points", "n = %d gives %s" % (n, reason))
        return failures, errors
    pivot = min_scaled_pivot(N)
    if reason == "singular":
        expect(pivot < mpf("1e-12"),
               "singular, but the smallest scaled pivot is %s" % mpmath.nstr(pivot, 5))
        return failures, errors
    expect(available, "reason %s where the smallest scaled pivot is %s"
           % (reason, mpmath.nstr(pivot, 5)))
    if not available:
        return failures, errors

    inverse = N ** -1
    cov = inverse * s2
    se = [mpmath.sqrt(cov[k, k]) for k in range(4)]
    for j in range(4):
        compare("se[%s]" % NAMES[j], case["se"][j], se[j])
        for k in range(4):
            compare("cov[%s%s]" % (NAMES[j], NAMES[k]), case["cov"][(j, k)], cov[j, k],
                    se[j] * se[k])
            compare("corr[%s%s]" % (NAMES[j], NAMES[k]), case["corr"][(j, k)],
                    inverse[j, k] / mpmath.sqrt(inverse[j, j] * inverse[k, k]), 1)
    compare("fwhm_error", case["fwhm_error"], kfwhm * se[1])
    area_variance = 2 * mpmath.pi * (b * b * cov[0, 0] + 2 * a * b * cov[0, 1]
                                     + a * a * cov[1, 1])
    compare("area_error", case["area_error"], mpmath.sqrt(area_variance))
    expect("gradient" in case, "gradient missing where the covariance is available")
    if "gradient" in case:
        s = mpmath.sqrt(s2)
        exact = max(abs(g[k]) * mpmath.sqrt(inverse[k, k]) / s if ssr > 0 else mpf(0)
                    for k in range(4))
        compare("gradient", case["gradient"], exact, 1000)
    return failures, errors


def main():
    tolerance = float(sys.argv[1])
    ok = True
    worst = 0.0
    for path in sys.argv[2:]:
        failures, errors = check(path, tolerance)
        case_worst = max((v for k, v in errors.items() if k != "(plain)"), default=0.0)
        worst = max(worst, case_worst)
        print("%s: worst relative error %.3g (%s)" % (
            path, case_worst,
            ", ".join("%s %.2g" % (k, v) for k, v in sorted(errors.items()))))
        for text in failures:
            print("  FAIL " + text)
        ok = ok and not failures
    print("worst relative error over all files: %.3g" % worst)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
