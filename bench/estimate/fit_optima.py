#!/usr/bin/python3
"""The global least-squares optimum of every case that `estimate_measure dump` writes.

Reads the dump on standard input (or the file named first) and writes one line per case:
    NAME ok A B C D N FROM   the lowest proper minimum found, the number N of points
                             that take part, and FROM: `truth` when the local search
                             from the generating parameters ends there too (at the same
                             sum of squares, to within its rounding), `grid` when only
                             a start from the grid reaches it
    NAME reject REASON       the lowest point found is not a proper minimum
                             (not-converged: the optimizer failed or was still going
                             down; not-finite; rank: the Jacobian's numerical rank is
                             below 4; singular or not-positive-definite: a pivot of J'J
                             scaled to a unit diagonal, as FitStatistics judges it)
Only points with y != 0 take part, as in the fit. Everything runs on x and y scaled to
about 1, x shifted by a data value near the middle so that the differences are exact
for peaks far from x = 0.

The search, global first and local after:
1. A grid over the width b and the centre c. The widths run geometrically, by a factor
   GRID_WIDTH_RATIO, from GRID_NARROWEST of the median spacing of the points to
   GRID_WIDEST times their x range; for each width the centres run from GRID_MARGIN of
   the range before the first point to as far beyond the last, in steps of
   GRID_CENTRE_STEP of the width (at most GRID_COARSEST_STEP of the range). At every
   (b, c) the model is linear in a and d, so they follow by linear least squares (the
   variable projection of Golub & Pereyra 1973) and the grid holds the lowest sum of
   squares for that width and centre: no start is needed there. Points farther than
   GRID_REACH widths from the centre add only to the baseline's share.
2. The grid's local minima along c, at every width, best first; the STARTS best of them
   that are not the same bump as a better one (within GRID_SAME_WIDTH in width and one
   width in centre), and the generating parameters, each start SciPy's least_squares
   (trust region reflective, tolerances 1e-15) and then Gauss-Newton steps solved by QR
   while they lower the cost.
3. The lowest sum of squares of all these wins, and is polished by Newton steps with
   the exact Hessian, on residuals and gradient in extended precision (newton_polish):
   at a flat optimum the cost no longer tells points apart, its gradient still does.
   The case is rejected unless it is a proper minimum: the optimizer converged (a run
   that stopped still going down to a lower cost than every converged one rejects the
   case too: the valley of the wide peak, where a, b and -d grow together, has no
   bottom), finite, b != 0, Jacobian of full rank (numpy's matrix_rank), and J'J scaled
   to a unit diagonal with every Cholesky pivot above 2^-43 (FitStatistics' own rule for
   a covariance: a spike through two points whose height a third barely pins down is
   no minimum that double arithmetic can locate).
"""
import math
import multiprocessing
import sys

import numpy as np
from scipy.optimize import least_squares

GRID_WIDTH_RATIO = 1.2  # fine enough that a bump's best width is never missed by half
GRID_NARROWEST = 0.25  # in median spacings: narrower peaks touch a single point
GRID_WIDEST = 30.0  # in x ranges: wider, the data see a parabola of the same cost
GRID_CENTRE_STEP = 0.25  # in widths: the profile cost changes on the scale of a width
GRID_COARSEST_STEP = 1.0 / 32.0  # in x ranges, for the widths beyond the data
GRID_MARGIN = 0.25  # in x ranges: edge peaks centred beyond the data
GRID_REACH = 6.0  # in widths: exp(-18) is below the grid's need
GRID_CHUNK = 1 << 21  # entries of one block of the grid's arrays
GRID_SAME_WIDTH = 3.0  # grid minima closer than this ratio in width, and one width
STARTS = 8  # distinct grid minima minimised from, besides the generating parameters
MAX_EVALUATIONS = 20000  # of least_squares: runs down a valley end by their tolerances first
PIVOT_TOLERANCE = 2.0 ** -43  # FitStatistics' kPivotTolerance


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


def cost(p, x, y):
    return float(np.sum((model(p, x) - y) ** 2))


def polish(p, x, y):
    """Gauss-Newton steps solved by least squares (QR), while they lower the cost."""
    here = cost(p, x, y)
    for _ in range(20):
        J = jacobian(p, x, y)
        step = np.linalg.lstsq(J, y - model(p, x), rcond=None)[0]
        trial = p + step
        there = cost(trial, x, y)
        if not np.isfinite(there) or there > here:
            break
        p, done, here = trial, there >= here * (1.0 - 1e-15), there
        if done:
            break
    return p


def derivatives(p, x, y):
    """The residuals r, J, J'r and H = J'J + sum r * (second derivatives of the model),
    half the Hessian of the cost, in extended precision (numpy's long double)."""
    a, b, c, d = (np.longdouble(v) for v in p)
    q = (x - c) / b
    e = np.exp(-q * q / 2)
    r = a * e + d - y
    J = np.column_stack([e, a * e * q * q / b, a * e * q / b, np.ones_like(x)])
    H = J.T @ J
    second = [[None, np.sum(r * e * q * q) / b, np.sum(r * e * q) / b],
              [None, np.sum(r * a * e * (q ** 4 - 3 * q * q)) / (b * b),
               np.sum(r * a * e * (q ** 3 - 2 * q)) / (b * b)],
              [None, None, np.sum(r * a * e * (q * q - 1)) / (b * b)]]
    for j, k in ((0, 1), (0, 2), (1, 1), (1, 2), (2, 2)):
        H[j, k] += second[j][k]
        if j != k:
            H[k, j] += second[j][k]
    return r, J, J.T @ r, H


def scaled_gradient(r, J, g):
    """FitStatistics' m_gradient: max |g_k| sqrt((J'J)^-1_kk) / s, s^2 = SSR / (n - 4)."""
    N = np.array(J.T @ J, dtype=float)
    s = math.sqrt(float(np.sum(r * r)) / max(len(r) - 4, 1))
    with np.errstate(all="ignore"):
        inverse = np.diag(np.linalg.pinv(N))
        z = np.abs(np.array(g, dtype=float)) * np.sqrt(np.abs(inverse)) / s
    return float(np.max(z)) if np.all(np.isfinite(z)) else math.inf


def solve(H, g):
    """H x = g by elimination with partial pivoting, in extended precision: the Hessian
    of a flat optimum (a wide peak's valley) can have a condition number of 10^11."""
    m = [[H[i, j] for j in range(4)] + [g[i]] for i in range(4)]
    for k in range(4):
        p = max(range(k, 4), key=lambda i: abs(m[i][k]))
        if m[p][k] == 0:
            return None
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, 4):
            f = m[i][k] / m[k][k]
            for j in range(k, 5):
                m[i][j] -= f * m[k][j]
    x = [np.longdouble(0)] * 4
    for k in range(3, -1, -1):
        x[k] = (m[k][4] - sum(m[k][j] * x[j] for j in range(k + 1, 4))) / m[k][k]
    return np.array(x, dtype=np.longdouble)


def newton_polish(p, x, y):
    """Newton steps with the exact Hessian, on residuals and gradient in extended
    precision, until a step changes no parameter by more than 1e-14 of its scale (a and b
    their own, c that of b, d the larger of a and d): the cost no longer tells points
    of a flat optimum apart, the gradient still does. A step that raises the cost by
    more than its rounding ends the polish without being taken."""
    x, y = x.astype(np.longdouble), y.astype(np.longdouble)
    p = np.array(p, dtype=np.longdouble)
    with np.errstate(all="ignore"):
        r, J, g, H = derivatives(p, x, y)
        here = np.sum(r * r)
        for _ in range(30):
            step = solve(H, -g)
            if step is None or not np.all(np.isfinite(step)):
                break
            trial = p + step
            r, J, g, H = derivatives(trial, x, y)
            there = np.sum(r * r)
            if not there <= here * (1 + 1e-12):
                break
            p, here = trial, there
            scale = [abs(p[0]), abs(p[1]), abs(p[1]), max(abs(p[0]), abs(p[3]))]
            if all(abs(s) <= 1e-14 * w for s, w in zip(step, scale)):
                break
    return np.array(p, dtype=float)


def singular(p, x, y):
    """Why J'J is no proper minimum's, as FitStatistics judges it: scaled to a unit
    diagonal, a Cholesky pivot below -2^-43 ("not-positive-definite") or at most 2^-43
    ("singular": indistinguishable from an exact dependency); None when it is one."""
    with np.errstate(all="ignore"):
        _, J, _, _ = derivatives(p, x.astype(np.longdouble), y.astype(np.longdouble))
        N = J.T @ J
    if not np.all(np.isfinite(np.array(N, dtype=float))):
        return "not-finite"
    diagonal = np.diag(N)
    if np.any(diagonal <= 0):
        return "singular"
    D = 1 / np.sqrt(diagonal)
    M = N * D[:, None] * D[None, :]
    L = np.zeros((4, 4), dtype=np.longdouble)
    for j in range(4):
        pivot = M[j, j] - np.sum(L[j, :j] ** 2)
        if pivot < -PIVOT_TOLERANCE:
            return "not-positive-definite"
        if pivot <= PIVOT_TOLERANCE:
            return "singular"
        L[j, j] = np.sqrt(pivot)
        for i in range(j + 1, 4):
            L[i, j] = (M[i, j] - np.sum(L[i, :j] * L[j, :j])) / L[j, j]
    return None


def grid_minima(x, y):
    """The local minima along c of the profile cost on the (b, c) grid, as a list of
    (cost, a, b, c, d), best first; x ascending."""
    n = len(x)
    mean = float(np.mean(y))
    v = y - mean
    sv, svv = float(np.sum(v)), float(np.sum(v * v))
    lo, hi = float(x[0]), float(x[-1])
    span = hi - lo
    gaps = np.diff(x)
    gaps = gaps[gaps > 0.0]
    spacing = float(np.median(gaps)) if len(gaps) else span
    narrowest, widest = GRID_NARROWEST * spacing, GRID_WIDEST * span
    levels = int(math.ceil(math.log(widest / narrowest) / math.log(GRID_WIDTH_RATIO))) + 1
    minima = []
    for b in narrowest * GRID_WIDTH_RATIO ** np.arange(levels):
        step = min(GRID_CENTRE_STEP * b, GRID_COARSEST_STEP * span)
        margin = GRID_MARGIN * span
        centres = np.arange(lo - margin, hi + margin + 0.5 * step, step)
        first = np.searchsorted(x, centres - GRID_REACH * b, side="left")
        last = np.searchsorted(x, centres + GRID_REACH * b, side="right")
        reach = max(1, int(np.max(last - first)))
        sg = np.empty(len(centres))
        sgg = np.empty(len(centres))
        sgv = np.empty(len(centres))
        rows = max(1, GRID_CHUNK // reach)
        for k in range(0, len(centres), rows):
            f, l = first[k:k + rows], last[k:k + rows]
            index = f[:, None] + np.arange(reach)[None, :]
            inside = index < l[:, None]
            index = np.minimum(index, n - 1)
            g = np.exp(-0.5 * ((x[index] - centres[k:k + rows, None]) / b) ** 2) * inside
            sg[k:k + rows] = g.sum(axis=1)
            sgg[k:k + rows] = (g * g).sum(axis=1)
            sgv[k:k + rows] = (g * v[index]).sum(axis=1)
        det = n * sgg - sg * sg
        usable = det > 1e-12 * n * sgg
        with np.errstate(all="ignore"):
            a = np.where(usable, (n * sgv - sg * sv) / det, 0.0)
        d = (sv - a * sg) / n
        ssr = svv - a * sgv - d * sv
        lower_left = np.concatenate(([True], ssr[1:] <= ssr[:-1]))
        lower_right = np.concatenate((ssr[:-1] <= ssr[1:], [True]))
        for k in np.nonzero(lower_left & lower_right & usable)[0]:
            minima.append((float(ssr[k]), float(a[k]), float(b), float(centres[k]),
                           float(d[k]) + mean))
    minima.sort(key=lambda m: m[0])
    return minima


def distinct_starts(minima):
    """The STARTS best grid minima that are not the same bump as a better one."""
    chosen = []
    for m in minima:
        same = any(abs(math.log(m[2] / o[2])) < math.log(GRID_SAME_WIDTH) and
                   abs(m[3] - o[3]) < max(m[2], o[2]) for o in chosen)
        if not same:
            chosen.append(m)
            if len(chosen) == STARTS:
                break
    return [np.array([m[1], m[2], m[3], m[4]]) for m in chosen]


def local_minimum(start, x, y):
    """(parameters, cost, converged) of the local search from start."""
    with np.errstate(all="ignore"):
        fit = least_squares(lambda p: model(p, x) - y, start,
                            jac=lambda p: jacobian(p, x, y), method="trf",
                            x_scale="jac", xtol=1e-15, ftol=1e-15, gtol=1e-15,
                            max_nfev=MAX_EVALUATIONS)
        p = polish(fit.x, x, y) if fit.status > 0 else fit.x
        return p, cost(p, x, y), fit.status > 0


def optimum(job):
    name, truth, block = job
    keep = block[:, 1] != 0.0
    x, y = block[keep, 0], block[keep, 1]
    if len(x) < 4:
        return f"{name} reject too-few-points"
    order = np.argsort(x, kind="stable")
    x, y = x[order], y[order]
    x0 = x[len(x) // 2]
    sx = max(x[-1] - x[0], np.finfo(float).tiny)
    sy = np.max(np.abs(y))
    xs, ys = (x - x0) / sx, y / sy
    if xs[-1] == xs[0]:
        return f"{name} reject singular"
    own = np.array([truth[0] / sy, truth[1] / sx, (truth[2] - x0) / sx, truth[3] / sy])
    try:
        with np.errstate(all="ignore"):
            starts = distinct_starts(grid_minima(xs, ys))
        runs = [local_minimum(own, xs, ys)] + [local_minimum(s, xs, ys) for s in starts]
    except (ValueError, np.linalg.LinAlgError) as error:
        return f"{name} reject {type(error).__name__}"
    finite = [r for r in runs if np.all(np.isfinite(r[0])) and np.isfinite(r[1])]
    converged = [r for r in finite if r[2]]
    if not converged:
        return f"{name} reject not-converged"
    best = min(converged, key=lambda r: r[1])
    going = [r for r in finite if not r[2] and r[1] < best[1] * (1.0 - 1e-10)]
    if going:
        return f"{name} reject not-converged"
    p = newton_polish(best[0], xs, ys)
    if p[1] == 0.0:
        return f"{name} reject not-finite"
    with np.errstate(all="ignore"):
        J = jacobian(p, xs, ys)
    if not np.all(np.isfinite(J)) or np.linalg.matrix_rank(J) < 4:
        return f"{name} reject rank"
    reason = singular(p, xs, ys)
    if reason is not None:
        return f"{name} reject {reason}"
    # The same minimum, to within the rounding of its sum of squares.
    found = "truth" if runs[0][2] and runs[0][1] <= best[1] * (1.0 + 1e-12) else "grid"
    a, b, c, d = p[0] * sy, abs(p[1]) * sx, p[2] * sx + x0, p[3] * sy
    return f"{name} ok {a!r} {b!r} {c!r} {d!r} {len(x)} {found}"


def main():
    stream = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    jobs = list(read_cases(stream))
    with multiprocessing.Pool(2) as pool:
        for line in pool.imap(optimum, jobs, chunksize=4):
            print(line, flush=True)


if __name__ == "__main__":
    main()
