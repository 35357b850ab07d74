#include "BinModel.h"

#include <cmath>

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kSqrtHalf = 0.70710678118654752;

double StandardNormal(double u) { return std::exp(-0.5 * u * u) / kSqrtTwoPi; }

}  // namespace

const char* BinModelKey(BinModel model)
{
    return model == BinModel::Integral ? "integral" : "point";
}

bool BinModelFromKey(std::string_view key, BinModel& model)
{
    for (BinModel m : {BinModel::Point, BinModel::Integral}) {
        if (key == BinModelKey(m)) {
            model = m;
            return true;
        }
    }
    return false;
}

ModelDerivatives PointDerivatives(double x, const GaussParams& p)
{
    const double a = p[0], b = p[1], c = p[2];
    ModelDerivatives m{};
    const double u = x - c;
    double t = -u;
    t = t * u;
    t = t / 2.0;
    t = t / b;
    t = t / b;
    const double e = std::exp(t);
    m.mu = e * a + p[3];
    const double b2 = b * b, b3 = b2 * b;
    const double u2 = u * u;
    m.J[0] = e;
    m.J[1] = a * e * u2 / b3;
    m.J[2] = a * e * u / b2;
    m.J[3] = 1.0;
    m.H[0][1] = m.H[1][0] = e * u2 / b3;
    m.H[0][2] = m.H[2][0] = e * u / b2;
    m.H[1][1] = a * e * (u2 * u2 / (b3 * b3) - 3.0 * u2 / (b2 * b2));
    m.H[1][2] = m.H[2][1] = a * e * (u2 * u / (b3 * b2) - 2.0 * u / b3);
    m.H[2][2] = a * e * (u2 / (b2 * b2) - 1.0 / b2);
    return m;
}

double NormalProbability(double alpha, double beta)
{
    if (alpha >= 0.0) return 0.5 * (std::erfc(alpha * kSqrtHalf) - std::erfc(beta * kSqrtHalf));
    if (beta <= 0.0) return 0.5 * (std::erfc(-beta * kSqrtHalf) - std::erfc(-alpha * kSqrtHalf));
    return 0.5 * (std::erf(beta * kSqrtHalf) - std::erf(alpha * kSqrtHalf));
}

double BinMean(double lo, double hi, const GaussParams& p)
{
    const double s = std::fabs(p[1]);
    const double K = kSqrtTwoPi / (hi - lo);
    const double P = NormalProbability((lo - p[2]) / s, (hi - p[2]) / s);
    return p[0] * K * s * P + p[3];
}

// With K = √(2π)/w, σ = |b|, φα = φ(α), φβ = φ(β) and P = Φ(β) − Φ(α), μ = a·K·σ·P + d:
//   μ_a = KσP,  μ_c = aK(φα − φβ),  μ_σ = aK(P + αφα − βφβ),
//   μ_ac = K(φα − φβ),  μ_aσ = K(P + αφα − βφβ),
//   μ_cc = aK(αφα − βφβ)/σ,  μ_cσ = aK(α²φα − β²φβ)/σ,  μ_σσ = aK(α³φα − β³φβ)/σ,
// from dα/dc = −1/σ, dα/dσ = −α/σ and φ'(u) = −uφ(u); the b row and column take the
// sign of b.
ModelDerivatives BinMeanDerivatives(double lo, double hi, const GaussParams& p)
{
    const double a = p[0], c = p[2], s = std::fabs(p[1]);
    const double K = kSqrtTwoPi / (hi - lo);
    const double alpha = (lo - c) / s, beta = (hi - c) / s;
    const double P = NormalProbability(alpha, beta);
    const double pa = StandardNormal(alpha), pb = StandardNormal(beta);
    const double a1 = alpha * pa, b1 = beta * pb;
    const double a2 = alpha * a1, b2 = beta * b1;
    const double a3 = alpha * a2, b3 = beta * b2;
    const double sign = std::signbit(p[1]) ? -1.0 : 1.0;
    ModelDerivatives m{};
    m.mu = a * K * s * P + p[3];
    m.J[0] = K * s * P;
    m.J[1] = sign * a * K * (P + a1 - b1);
    m.J[2] = a * K * (pa - pb);
    m.J[3] = 1.0;
    m.H[0][1] = m.H[1][0] = sign * K * (P + a1 - b1);
    m.H[0][2] = m.H[2][0] = K * (pa - pb);
    m.H[1][1] = a * K * (a3 - b3) / s;
    m.H[1][2] = m.H[2][1] = sign * a * K * (a2 - b2) / s;
    m.H[2][2] = a * K * (a1 - b1) / s;
    return m;
}
