// The model's mean over a bin against an independent quadrature, and its derivatives
// against differences of it, from the middle of a peak to far out on its tails.
#include "BinModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gauss–Legendre quadrature of 20 nodes on each of 200 pieces of [lo, hi], in long
// double: no erf, nothing shared with the code under test.
long double Quadrature(double lo, double hi, const GaussParams& p)
{
    // The positive half of the nodes; each is used as mid ± half·node below, which gives both
    // members of every symmetric pair, 20 nodes per piece.
    static const long double kNodes[10] = {
        0.0765265211334973337546404L, 0.2277858511416450780804962L, 0.3737060887154195606725482L,
        0.5108670019508270980043641L, 0.6360536807265150254528367L, 0.7463319064601507926143051L,
        0.8391169718222188233945291L, 0.9122344282513259058677524L, 0.9639719272779137912676661L,
        0.9931285991850949247861224L};
    // kWeights[k] weighs both nodes ±kNodes[k]; multiplied by the half-width it carries the weight
    // from [-1, 1] to the piece.
    static const long double kWeights[10] = {
        0.1527533871307258506980843L, 0.1491729864726037467878287L, 0.1420961093183820513292983L,
        0.1316886384491766268984945L, 0.1181945319615184173123774L, 0.1019301198172404350367501L,
        0.0832767415767047487247581L, 0.0626720483341090635695065L, 0.0406014298003869413310400L,
        0.0176140071391521183118620L};
    constexpr int kPieces = 200;
    // The integrand is a·exp(-(x-c)²/(2b²)) + d, so only b² enters and a negative width gives the
    // same value as its positive.
    const long double a = p[0], b = p[1], c = p[2], d = p[3];
    // hi is widened before the subtraction so that the bin width is not first rounded in double.
    const long double step = (static_cast<long double>(hi) - lo) / kPieces;
    long double sum = 0.0L;
    for (int piece = 0; piece < kPieces; ++piece) {
        const long double mid = lo + (piece + 0.5L) * step, half = 0.5L * step;
        for (int k = 0; k < 10; ++k) {
            for (const long double x : {mid - half * kNodes[k], mid + half * kNodes[k]}) {
                sum += kWeights[k] * half * (a * std::exp(-(x - c) * (x - c) / (2 * b * b)) + d);
            }
        }
    }
    // The sum is the integral over [lo, hi]; dividing by the width turns it into the mean over the
    // bin, which is what BinMean is compared against.
    return sum / (static_cast<long double>(hi) - lo);
}

struct BinCase {
    const char* name;
    double lo, hi;
    GaussParams p;
};

void PrintTo(const BinCase& c, std::ostream* os) { *os << c.name; }

class BinMeanCases : public testing::TestWithParam<BinCase> {};

TEST_P(BinMeanCases, AgreesWithQuadratureAndItsDerivativesWithDifferences)
{
    const BinCase& c = GetParam();
    const double mean = BinMean(c.lo, c.hi, c.p);
    const long double exact = Quadrature(c.lo, c.hi, c.p);
    // The tolerance is relative, 1e-13 of the exact mean, so tail cases whose mean is tiny are
    // held to the same number of digits.
    EXPECT_NEAR(mean, static_cast<double>(exact), 1e-13 * std::fabs(static_cast<double>(exact)));

    const ModelDerivatives m = BinMeanDerivatives(c.lo, c.hi, c.p);
    // The value carried with the derivatives must equal BinMean bit for bit.
    EXPECT_EQ(m.mu, mean);
    for (int j = 0; j < 4; ++j) {
        // Central differences of the value, and of the gradient for the Hessian's row.
        const double h = 1e-6 * std::max(1.0, std::fabs(c.p[j]));
        GaussParams up = c.p, down = c.p;
        up[j] += h;
        down[j] -= h;
        const double slope = (BinMean(c.lo, c.hi, up) - BinMean(c.lo, c.hi, down)) / (2 * h);
        // A derivative that is 0 by symmetry is good to the rounding of the value.
        const double floor = 1e-9 * (std::fabs(mean) + std::fabs(c.p[0]));
        const double scale = std::max(std::fabs(m.J[j]), floor);
        EXPECT_NEAR(m.J[j], slope, 1e-6 * scale) << "J " << j;
        const ModelDerivatives mu = BinMeanDerivatives(c.lo, c.hi, up);
        const ModelDerivatives md = BinMeanDerivatives(c.lo, c.hi, down);
        for (int k = 0; k < 4; ++k) {
            const double curve = (mu.J[k] - md.J[k]) / (2 * h);
            // Each Hessian entry is measured against the largest of itself, both gradient
            // components and the floor, so an entry near zero is not held to a relative tolerance
            // it cannot reach.
            const double hScale = std::max(
                {std::fabs(m.H[j][k]), std::fabs(m.J[j]), std::fabs(m.J[k]), floor});
            EXPECT_NEAR(m.H[j][k], curve, 1e-5 * hScale) << "H " << j << k;
        }
    }
}

// The tail cases lie 7 and 8 widths from the centre with no baseline, so their means are small; in
// NarrowPeakInsideABin the quadrature's pieces are 0.005 against a width of 0.01.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinMeanCases,
    testing::Values(BinCase{"CentredBin", 4.9, 5.1, {10.0, 1.0, 5.0, 2.0}},
                    BinCase{"WideBin", 2.0, 8.0, {10.0, 1.0, 5.0, 2.0}},
                    BinCase{"OnTheFlank", 5.8, 6.3, {10.0, 0.7, 5.0, 0.0}},
                    BinCase{"NegativeWidth", 5.8, 6.3, {10.0, -0.7, 5.0, 0.5}},
                    BinCase{"FarRightTail", 12.0, 12.5, {10.0, 1.0, 5.0, 0.0}},
                    BinCase{"FarLeftTail", -3.5, -3.0, {3.0, 1.0, 5.0, 0.0}},
                    BinCase{"NarrowPeakInsideABin", 0.0, 1.0, {100.0, 0.01, 0.37, 1.0}},
                    BinCase{"Dip", 1.0, 1.2, {-4.0, 0.3, 1.1, 9.0}}),
    [](const testing::TestParamInfo<BinCase>& info) { return info.param.name; });

// The point model is GaussModel, bit for bit.
TEST(PointDerivatives, ValueIsGaussModel)
{
    const GaussParams p{12.5, -0.75, 3.25, 1.5};
    // The x values take in the centre and points far out on both sides, with a negative width.
    for (double x : {-10.0, 0.0, 3.0, 3.25, 4.1, 40.0}) {
        EXPECT_EQ(PointDerivatives(x, p).mu, GaussModel(x, p)) << x;
    }
}

TEST(BinModel, KeysReadBack)
{
    for (BinModel m : {BinModel::Point, BinModel::Integral}) {
        // back starts as the other model, so the check below fails unless BinModelFromKey writes
        // the model it read.
        BinModel back = m == BinModel::Point ? BinModel::Integral : BinModel::Point;
        ASSERT_TRUE(BinModelFromKey(BinModelKey(m), back));
        EXPECT_EQ(back, m);
    }
    BinModel unchanged = BinModel::Point;
    // An unknown key returns false and leaves the output as it was.
    EXPECT_FALSE(BinModelFromKey("integrals", unchanged));
    EXPECT_EQ(unchanged, BinModel::Point);
}

}  // namespace
