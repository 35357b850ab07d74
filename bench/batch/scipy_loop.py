#!/usr/bin/python3
"""The SciPy baseline of the batch benchmark: the same fits in one Python process.

    scipy_loop.py pairs|samples LIST [BINS]

For each file of LIST (one path a line): numpy.loadtxt, for samples a histogram of
BINS (default 500) bins with the empty bins left out (as kurvalin-fit leaves out
y = 0), a start from the data (baseline the smallest y, height the largest above it,
centre at the largest, width from the points above half height), then
scipy.optimize.curve_fit of y = a*exp(-(x-c)**2/(2*b**2)) + d. Prints the number of
files, how many fits succeeded, the seconds and the files per second.
"""
import sys
import time

import numpy
from scipy.optimize import curve_fit


def model(x, a, b, c, d):
    return a * numpy.exp(-(x - c) ** 2 / (2 * b * b)) + d


def fit_one(path, layout, bins):
    data = numpy.loadtxt(path)
    if layout == "pairs":
        x, y = data[:, 0], data[:, 1]
    else:
        counts, edges = numpy.histogram(data, bins=bins)
        x = 0.5 * (edges[:-1] + edges[1:])
        keep = counts != 0
        x, y = x[keep], counts[keep].astype(float)
    d0 = y.min()
    k = int(numpy.argmax(y))
    a0 = y[k] - d0
    above = x[y >= d0 + a0 / 2]
    b0 = max((above.max() - above.min()) / 2.3548, (x.max() - x.min()) / len(x))
    params, _ = curve_fit(model, x, y, p0=[a0, b0, x[k], d0])
    return params


def main():
    layout, list_path = sys.argv[1], sys.argv[2]
    bins = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    with open(list_path) as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    start = time.perf_counter()
    fitted = 0
    for path in paths:
        try:
            fit_one(path, layout, bins)
            fitted += 1
        except (RuntimeError, ValueError):
            pass
    seconds = time.perf_counter() - start
    print(f"{len(paths)} files, {fitted} fitted, {seconds:.3f} s, "
          f"{len(paths) / seconds:.1f} files/s")


if __name__ == "__main__":
    main()
