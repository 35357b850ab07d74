#!/usr/bin/python3
"""Writes the seed corpora of the fuzzing harnesses into OUTDIR/<harness>/.

The seeds are made here, from the files of examples/ and from a generator of the cases at
the edges of each input (numbers at the limits of a double, midpoints between doubles
with hundreds of digits, line ends of every kind, bin counts and sizes at their bounds,
the command lines of the README). Each harness's byte layout is described at the top of
its fuzz/<Harness>Fuzz.cpp; the helpers below write it. The corpora are build products:
run.sh writes them under build-fuzz/, and nothing here is committed.

    fuzz/make_corpus.py OUTDIR
"""
import hashlib
import math
import os
import struct
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")

DBL_MAX = sys.float_info.max
DENORM_MIN = 5e-324


def read_example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def raw_double(v):
    """FuzzInput::TakeDouble's raw form: selector 0, then the 8 bytes of the pattern."""
    return b"\x00" + struct.pack("<d", v)


def raw_bits(bits):
    return b"\x00" + struct.pack("<Q", bits)


def u16(v):
    return struct.pack("<H", v)


def i32(v):
    return struct.pack("<i", v)


def exact_decimal(fraction):
    """The exact decimal expansion of a fraction whose denominator is a power of two."""
    num, den = fraction.numerator, fraction.denominator
    k = den.bit_length() - 1
    assert den == 1 << k
    digits = str(num * 5**k)
    if k == 0:
        return digits
    digits = digits.rjust(k + 1, "0")
    return digits[:-k] + "." + digits[-k:]


def number_texts():
    """Number texts at the edges of the grammar and of the double range."""
    texts = [
        b"0", b"-0", b"+0", b".5", b"5.", b"+.5e-3", b"1e308", b"1.7976931348623157e308",
        b"1.7976931348623158e308", b"1.7976931348623159e308", b"2e308", b"-1e309",
        b"4.9e-324", b"2.4703282292062327e-324", b"2.4703282292062328e-324", b"1e-400",
        b"1e99999999999999999999", b"1e-99999999999999999999", b"0e999999", b"1.5.5", b"1-2",
        b"1e", b"1e+", b"1E-5", b"e5", b".", b"-", b"+", b"x", b",", b"0x10", b"inf", b"nan",
        b"123456789012345678901234567890", b"0.1", b"9007199254740993", b"1e23",
    ]
    # Midpoints between neighbouring doubles, exactly and a hair either side, beyond the
    # 800 digits the scanner keeps.
    for low in (1.0, 2.0**-1022, DENORM_MIN, 2.0**-1074 * 3, 1e300, DBL_MAX / 2):
        high = math.nextafter(low, math.inf)
        mid = (Fraction(low) + Fraction(high)) / 2
        text = exact_decimal(mid).encode()
        texts.append(text)
        texts.append(text + b"0" * 900 + b"1")
        texts.append(text + b"0" * 900)
        if b"." in text:
            texts.append(text[:-1] + str(int(text[-1:]) - 1).encode() + b"9" * 850)
    texts.append(b"0." + b"0" * 1000 + b"1")
    texts.append(b"1" + b"0" * 400)
    texts.append(b"9" * 2000 + b"e-1700")
    return texts


def scanner_seeds():
    seeds = []
    for text in number_texts():
        seeds.append(b"\x00" + text)
        seeds.append(b"\x00 \t" + text + b"\n" + text)
    for sep in (b"\n", b"\r\n", b"\r", b"\n\r", b" ", b"\t\v\f"):
        seeds.append(b"\x00" + sep.join([b"1", b"2.5", b"-3e2", b"x"]))
    seeds.append(b"\x00\xef\xbb\xbf1 2 3")
    seeds.append(b"\x00 \xef\xbb\xbf1")
    seeds.append(b"\x001 2\x1a3 x")
    seeds.append(b"\x00" + read_example("pairs.txt")[:3000])
    seeds.append(b"\x00" + read_example("samples.txt")[:3000].replace(b"\n", b"\r\n"))
    # Lines of one shape ("%.6f" and the like), read a line at a time, and what breaks
    # the shape among them.
    lines = [b"140.480494", b"-3.500000", b"99.999999", b"100.000001", b"7.125000"]
    for ending in (b"\n", b"\r\n"):
        seeds.append(b"\x00" + ending.join(lines * 4) + ending)
        seeds.append(b"\x00" + ending.join(lines + [b"1.5e3", b"", b"+2.5", b"12345678.5"] + lines))
        seeds.append(b"\x00" + ending.join([b"1.1234567", b"2.1234567\r31.1234567", b"4.1234567"] * 3))
    # Padded: the numbers straddle the end of the scanner's first chunk.
    for shift in range(0, 24, 3):
        seeds.append(bytes([1 | (shift << 1)]) + b"123456.789e-2 1.7976931348623157e308\r\nx")
    return seeds


def reader_seeds():
    def header(pairs, dirty, bins, repeat):
        return bytes([(1 if pairs else 0) | (2 if dirty else 0)]) + u16(bins - 20) + bytes([repeat])

    seeds = [
        header(False, False, 500, 0) + read_example("samples.txt")[:12000],
        header(True, True, 500, 0) + read_example("pairs.txt"),
        header(True, False, 20, 0) + b"1 2 3",
        header(False, True, 2000, 0) + b"\xef\xbb\xbf5\r\n5\r\n5\x1a junk",
        header(False, False, 20, 128 + 100) + b"1\n",    # 10 001 samples: one too many
        header(False, False, 20, 128 + 99) + b"1\n2\n",  # 19 604 samples: too many
        header(True, False, 20, 128 + 44) + b"1 2\n",     # 1937 pairs
        header(True, False, 20, 128 + 45) + b"1 2\n",     # 2026 pairs: too many
        header(False, True, 777, 0) + b"",
        header(False, True, 777, 0) + b" \n\n\r ",
        header(True, True, 20, 128 + 2) + b"1 2\n3 4\nword",
        header(False, False, 20, 0) + b"1e308 1e308 -1e308",
        header(False, False, 20, 0) + b"-1.7976931348623157e308 1.7976931348623157e308",
        header(True, False, 20, 0) + b"3 1 2 1 1 1 -0 5 0 6 2",
        header(False, False, 20, 128 + 80) + b"1.5 ",
    ]
    for text in number_texts()[:20]:
        seeds.append(header(False, False, 100, 0) + b"1\n2\n" + text + b"\n4")
    return seeds


def histogram_seeds():
    samples = [float(v) for v in read_example("samples.txt").split()]
    seeds = []
    for bins in (20, 21, 500, 1999, 2000):
        seeds.append(b"\x00" + u16(bins - 20) + b"".join(raw_double(v) for v in samples[:bins]))
    seeds.append(b"\x01" + i32(19) + raw_double(1.0))
    seeds.append(b"\x01" + i32(2001) + raw_double(1.0))
    seeds.append(b"\x01" + i32(-2**31) + raw_double(1.0))
    seeds.append(b"\x04" + u16(0) + i32(0) + raw_double(1.0))
    seeds.append(b"\x0c" + u16(0) + i32(10001) + raw_double(1.0))
    seeds.append(b"\x00" + u16(0) + raw_double(3.0) * 50)
    seeds.append(b"\x00" + u16(7) + raw_double(0.0) + raw_double(DENORM_MIN * 29))
    seeds.append(b"\x00" + u16(0) + raw_double(-DBL_MAX) + raw_double(DBL_MAX))
    seeds.append(b"\x00" + u16(0) + raw_double(1e308) * 2)
    seeds.append(b"\x02" + u16(0) + raw_double(5.0) + raw_double(math.nan) + raw_double(1.0))
    seeds.append(b"\x08" + u16(480) + b"".join(raw_double(v) for v in samples[:4000]))
    return seeds


def pairs_points():
    numbers = [float(v) for v in read_example("pairs.txt").split()]
    return list(zip(numbers[0::2], numbers[1::2]))


def fit_seeds():
    def fit(limit, threshold, init, points, count_byte=0):
        out = bytes([limit + 2, count_byte]) + raw_double(threshold)
        out += b"".join(raw_double(v) for v in init)
        out += b"".join(raw_double(x) + raw_double(y) for x, y in points)
        return out

    points = pairs_points()
    peak = [(x, 50 * math.exp(-((x - 4) ** 2) / (2 * 0.8**2)) + 5) for x, _ in points]
    return [
        fit(13, 1.0, (40, 1, 4, 5), points),
        fit(13, 1e-3, (50, 0.8, 4, 5), peak),
        fit(3, 1.0, (40, 1, 4, 5), points),
        fit(0, 1.0, (40, 1, 4, 5), points),
        fit(-2, 1.0, (math.nan, 1, 4, 5), points),
        fit(5, 1.0, (1, 0, 0, 0), points),
        fit(5, 1.0, (1e300, 1e300, 1e300, 1e300), points),
        fit(5, math.inf, (1, 1, 0, 0), points[:3]),
        fit(5, 1.0, (1, 1, 0, 0), []),
        fit(5, 1.0, (1, 1, 0, 0), [(0, 1), (0, 1), (0, 1)]),
        fit(2, 1.0, (40, 1, 4, 5), points, count_byte=0x80),
    ]


def likelihood_seeds():
    def poisson(limit, threshold, init, points):
        out = bytes([(limit + 2) << 1, 0]) + raw_double(threshold)
        out += b"".join(raw_double(v) for v in init)
        out += b"".join(raw_double(x) + bytes([y]) for x, y in points)
        return out

    def unbinned(limit, bins, threshold, init, samples):
        out = bytes([((limit + 2) << 1) | 1, bins]) + raw_double(threshold)
        out += b"".join(raw_double(v) for v in init)
        out += b"".join(raw_double(v) for v in samples)
        return out

    counts = [(0.1 * i, round(50 * math.exp(-((0.1 * i - 5) ** 2) / (2 * 0.8**2)) + 5))
              for i in range(100)]
    samples = [float(v) for v in read_example("samples.txt").split()][:400]
    return [
        poisson(13, 1.0, (40, 1, 5, 3), counts),
        poisson(13, 1.0, (40, 1, 100, 3), counts),
        poisson(13, 1.0, (40, 1e-110, 5, 3), counts),
        poisson(13, 1.0, (1, 1, 0, 0), counts),
        poisson(5, 1e-9, (50, 0.8, 5, 5), counts),
        poisson(5, 1.0, (1, 1, 0, 0), [(x, 7) for x, _ in counts]),
        poisson(5, 1.0, (1, 1, 0, 0), [(x, y | 0x80) for x, y in counts[:5]]),
        unbinned(13, 30, 1.0, (30, 2, 12, 2), samples),
        unbinned(13, 0, 1.0, (1, 1, 0, 0), samples),
        unbinned(5, 0, 1e-9, (30, 2, 12, 2), samples[:50]),
        unbinned(5, 0, 1.0, (1, 1, 0, 0), [1e-300, 1.0, 1e300, -1e300]),
        unbinned(5, 0, 1.0, (3, 1, 5, 0), [4.0, 4.5, 5.0, 5.0, 5.5, 6.0, 1.7e308]),
        unbinned(5, 0, 1.0, (1, 1, 0, 0), [2.0] * 10),
    ]


def format_seeds():
    values = [0.0, -0.0, 1.0, -1.0, 0.1, 1e23, 9.9999995e-5, 1e-4, 9.99999949999e-5, 999999.5,
              1.0000005, 0.5, 123456789.0, 2.0**60, 2.0**63 + 2.0**11, DBL_MAX, -DBL_MAX,
              2.2250738585072014e-308, DENORM_MIN, 1e-320, 1e15, 1e16, 1e17, 99999999999999999.0,
              9.9999999999999999e22, 0.30000000000000004, math.pi, -math.e]
    seeds = [struct.pack("<d", v) + bytes([p & 0xff]) for v in values for p in (15, 1, 6)]
    for bits in (0x7FF0000000000000, 0xFFF0000000000000, 0xFFF8000000000000,
                 0x7FF8000000000000, 0x7FF0000000000001, 0xFFF0000000000001,
                 0xFFF8000000000001, 0x7FF4000000000000):
        seeds.append(struct.pack("<Q", bits) + bytes([17]))
    seeds.append(struct.pack("<d", 1.5) + bytes([0x80]))
    seeds.append(struct.pack("<d", 1.5) + bytes([0]))
    seeds.append(struct.pack("<d", 1.5) + bytes([100]))
    return seeds


def text_seeds():
    seeds = [b"0", b"-0", b".0", b"0.0", b"+0", b" 12 ", b"\t-3.5e2\t", b"2147483647",
             b"2147483648", b"-2147483648", b"-2147483649", b"00000000000000000000000000042",
             b"+5", b"1e", b"  ", b"", b"1,5", b"1 2", b"1.79769313486232e+308",
             b"1.7976931348623e+308", b"4.94065645841247e-324", b"1" * 40, b" " * 30 + b"7",
             b"0000000000000000000000000000001", "１".encode(), b"1.5\xe3\x80\x80"]
    for v in (1.0, 0.1, DBL_MAX, -DBL_MAX, math.nextafter(DBL_MAX, 0), 1e-310, 123.456, -0.0):
        seeds.append(struct.pack("<d", v))
    return seeds


def draw_seeds():
    def draw(width, height, flags, point_size, curve_width, ranges, params, points, count=None):
        out = u16(width) + u16(height) + bytes([flags]) + i32(point_size) + i32(curve_width)
        out += b"".join(raw_double(v) for v in ranges)
        out += b"".join(raw_double(v) for v in params)
        out += b"".join(raw_double(x) + raw_double(y) for x, y in points)
        return out

    points = pairs_points()
    ranges = (0.0, 9.9, 3.0, 56.0)
    params = (49.9, 0.804, 4.0, 4.99)
    return [
        draw(369, 348, 7, 50, 50, ranges, params, points),
        draw(369, 348, 3, 50, 50, ranges, params, points),
        draw(10000, 10000, 7, 2**31 - 1, -2**31, ranges, params, points[:5]),
        draw(3, 3, 7, 300, 1, ranges, params, points[:5]),
        draw(0, 0, 7, 1, 1, ranges, params, points[:5]),
        draw(369, 348, 7, 50, 50, (1.0, 1.0, 2.0, 2.0), params, points),
        draw(369, 348, 7, 50, 50, (-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX), params, points),
        draw(369, 348, 7, 50, 50, ranges, (math.nan, math.inf, 0.0, -0.0), points),
        draw(369, 348, 15, 50, 50, ranges, params, points),
    ]


def command_line_seeds():
    lines = [
        ["-i", "30,2,12,2", "-o", "samples-result.txt", "examples/samples.txt"],
        ["-l", "pairs", "-i", "40,1,4,5", "-o", "pairs-result.txt", "examples/pairs.txt"],
        ["-n500", "--bins=500", "--lay", "samples", "-qh"],
        ["--init=auto", "--limit", "-1", "--converge=1e-300", "--", "-"],
        ["--plot", "out.svg", "--plot-size=3x10000", "--point-size", "2147483647",
         "--curve-width=-2147483648", "--x-range", "1,2", "--y-range=-1e308,1e308", "d"],
        ["--report", "-", "--report-format=tsv", "--no-data", "--no-curve", "data"],
        ["--re", "x"], ["--version"], ["-V"], ["-"], [], ["a", "b"], ["-n"], ["--bins=19", "f"],
        ["--init=1,2,3", "f"], ["--init=1,2,3,4,5", "f"], ["--plot-size=10001x3", "f"],
        ["--quiet=1", "f"], ["-x"], ["--unknown"],
        # Outputs that would overwrite an input or each other.
        ["-l", "pairs", "--report", "examples/pairs.txt", "examples/pairs.txt"],
        ["-o", "r.txt", "--plot", "r.txt", "examples/samples.txt"],
        ["--report", "a.result.txt", "--output-dir", ".", "a.txt"],
        ["--output-dir", "examples", "--plot-dir", "examples", "examples/pairs.txt",
         "examples/samples.txt"],
        ["--report", "l", "--files-from", "l"],
    ]
    return [b"\x00".join(arg.encode() for arg in line) for line in lines]


HARNESSES = {
    "NumberScanner": scanner_seeds,
    "DataFileReader": reader_seeds,
    "CountHistogram": histogram_seeds,
    "GaussFit": fit_seeds,
    "LikelihoodFit": likelihood_seeds,
    "NumberFormat": format_seeds,
    "NumberText": text_seeds,
    "DrawGraph": draw_seeds,
    "CommandLine": command_line_seeds,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py OUTDIR")
    for harness, make in HARNESSES.items():
        folder = os.path.join(sys.argv[1], harness)
        os.makedirs(folder, exist_ok=True)
        for seed in make():
            name = hashlib.sha1(seed).hexdigest()
            with open(os.path.join(folder, name), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
