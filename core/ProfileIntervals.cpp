#include "ProfileIntervals.h"

#include "FitWindow.h"
#include "LikelihoodStep.h"
#include "PoissonFit.h"
#include "SquaresObjective.h"
#include "UnbinnedFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSqrtTwoPi = 2.5066282746310002;
// The bracket's widest step, in standard errors: a bound further out is taken as absent.
constexpr int kMaxDoublings = 6;
// Brent's method stops within this share of the larger of the bound and its error.
constexpr double kBoundTolerance = 1e-8;
constexpr int kMaxRootSteps = 80;
// A bracket point whose profile cannot be minimised is tried closer in this often.
constexpr int kPointRetries = 3;
// A profile point is minimised to the likelihood fits' own stationarity, far finer than
// any bound needs, or fails.
constexpr int kProfileIterations = 200;
constexpr double kProfilePercent = 1e-6;

using Tensor = std::array<ObjectiveMatrix, 4>;  // ∂²θ_i/∂φ_j∂φ_k, indexed [i][j][k]

// Coordinates φ = (ψ, η₁, η₂, η₃) of the objective's parameters θ, ψ the quantity whose
// interval is sought.
class Coordinates {
public:
    virtual ~Coordinates() = default;
    virtual ObjectiveVector ToNative(const ObjectiveVector& phi) const = 0;
    virtual ObjectiveVector FromNative(const ObjectiveVector& theta) const = 0;
    // J[i][j] = ∂θ_i/∂φ_j, and the second derivatives.
    virtual void Derive(const ObjectiveVector& phi, ObjectiveMatrix& J, Tensor& T) const = 0;
};

// ψ = θ_k, the others in their order.
class NativeCoordinates : public Coordinates {
public:
    explicit NativeCoordinates(int k) : m_k(k) {}
    ObjectiveVector ToNative(const ObjectiveVector& phi) const override
    {
        ObjectiveVector theta{};
        theta[m_k] = phi[0];
        for (int i = 0, j = 1; i < 4; ++i) {
            if (i != m_k) theta[i] = phi[j++];
        }
        return theta;
    }
    ObjectiveVector FromNative(const ObjectiveVector& theta) const override
    {
        ObjectiveVector phi{};
        phi[0] = theta[m_k];
        for (int i = 0, j = 1; i < 4; ++i) {
            if (i != m_k) phi[j++] = theta[i];
        }
        return phi;
    }
    void Derive(const ObjectiveVector&, ObjectiveMatrix& J, Tensor& T) const override
    {
        J = ObjectiveMatrix{};
        T = Tensor{};
        J[m_k][0] = 1.0;
        for (int i = 0, j = 1; i < 4; ++i) {
            if (i != m_k) J[i][j++] = 1.0;
        }
    }

private:
    int m_k;
};

// The unbinned fit's (s, B, c, b) from (f, N, c, b): s = f·N, B = (1 − f)·N.
class FractionCoordinates : public Coordinates {
public:
    ObjectiveVector ToNative(const ObjectiveVector& phi) const override
    {
        return {phi[0] * phi[1], (1.0 - phi[0]) * phi[1], phi[2], phi[3]};
    }
    ObjectiveVector FromNative(const ObjectiveVector& theta) const override
    {
        const double total = theta[0] + theta[1];
        return {theta[0] / total, total, theta[2], theta[3]};
    }
    void Derive(const ObjectiveVector& phi, ObjectiveMatrix& J, Tensor& T) const override
    {
        J = ObjectiveMatrix{};
        T = Tensor{};
        J[0][0] = phi[1];
        J[0][1] = phi[0];
        J[1][0] = -phi[1];
        J[1][1] = 1.0 - phi[0];
        J[2][2] = J[3][3] = 1.0;
        T[0][0][1] = T[0][1][0] = 1.0;
        T[1][0][1] = T[1][1][0] = -1.0;
    }
};

// The unbinned fit's (s, B, c, b) from (a, B, c, b): s = a·G(c, σ), G = Z·σ·√(2π)/w,
// σ = |b|; the derivatives of G from those of Z.
class HeightCoordinates : public Coordinates {
public:
    HeightCoordinates(double width, UnbinnedRange range) : m_width(width), m_range(range) {}
    ObjectiveVector ToNative(const ObjectiveVector& phi) const override
    {
        return {phi[0] * Scale(phi[2], phi[3]), phi[1], phi[2], phi[3]};
    }
    ObjectiveVector FromNative(const ObjectiveVector& theta) const override
    {
        return {theta[0] / Scale(theta[2], theta[3]), theta[1], theta[2], theta[3]};
    }
    void Derive(const ObjectiveVector& phi, ObjectiveMatrix& J, Tensor& T) const override
    {
        const double a = phi[0], c = phi[2], s = std::fabs(phi[3]);
        const double sign = std::signbit(phi[3]) ? -1.0 : 1.0;
        const PeakMass m = PeakMassOf(c, s, m_range);
        const double k = kSqrtTwoPi / m_width;
        const double G = k * m.Z * s, Gc = k * m.Zc * s, Gs = k * (m.Z + s * m.Zs);
        const double Gcc = k * s * m.Zcc, Gcs = k * (m.Zc + s * m.Zcs);
        const double Gss = k * (2.0 * m.Zs + s * m.Zss);
        J = ObjectiveMatrix{};
        T = Tensor{};
        J[0][0] = G;
        J[0][2] = a * Gc;
        J[0][3] = sign * a * Gs;
        J[1][1] = J[2][2] = J[3][3] = 1.0;
        T[0][0][2] = T[0][2][0] = Gc;
        T[0][0][3] = T[0][3][0] = sign * Gs;
        T[0][2][2] = a * Gcc;
        T[0][2][3] = T[0][3][2] = sign * a * Gcs;
        T[0][3][3] = a * Gss;
    }

private:
    double Scale(double c, double b) const
    {
        const double s = std::fabs(b);
        return PeakMassOf(c, s, m_range).Z * s * kSqrtTwoPi / m_width;
    }
    double m_width;
    UnbinnedRange m_range;
};

// The objective in coordinates φ: value, and derivatives by the chain rule,
// ∇_φ = Jᵀ∇_θ, H_φ = JᵀH_θJ + Σ_i (∂V/∂θ_i)·∂²θ_i/∂φ², F_φ = JᵀF_θJ.
void DeriveIn(const FitObjective& objective, const Coordinates& coordinates,
              const ObjectiveVector& phi, ObjectiveVector& g, ObjectiveMatrix& H,
              ObjectiveMatrix& F)
{
    ObjectiveVector gt{};
    ObjectiveMatrix ht{}, ft{};
    objective.Derivatives(coordinates.ToNative(phi), gt, ht, ft);
    ObjectiveMatrix J;
    Tensor T;
    coordinates.Derive(phi, J, T);
    for (int j = 0; j < 4; ++j) {
        double gj = 0.0;
        for (int i = 0; i < 4; ++i) gj += J[i][j] * gt[i];
        g[j] += gj;
        for (int k = 0; k < 4; ++k) {
            double hjk = 0.0, fjk = 0.0;
            for (int i = 0; i < 4; ++i) {
                hjk += gt[i] * T[i][j][k];
                for (int l = 0; l < 4; ++l) {
                    hjk += J[i][j] * ht[i][l] * J[l][k];
                    fjk += J[i][j] * ft[i][l] * J[l][k];
                }
            }
            H[j][k] += hjk;
            F[j][k] += fjk;
        }
    }
}

// The three nuisance coordinates with ψ held: what a profile point minimises.
class NuisanceObjective {
public:
    NuisanceObjective(const FitObjective& objective, const Coordinates& coordinates, double psi,
                      std::int64_t& evaluations)
        : m_objective(objective), m_coordinates(coordinates), m_psi(psi), m_evaluations(evaluations)
    {
    }
    double Value(const LikVector<3>& eta) const
    {
        ++m_evaluations;
        return m_objective.Value(m_coordinates.ToNative(Full(eta)));
    }
    void Derivatives(const LikVector<3>& eta, LikVector<3>& g, LikMatrix<3>& H,
                     LikMatrix<3>& F) const
    {
        ++m_evaluations;
        ObjectiveVector gf{};
        ObjectiveMatrix hf{}, ff{};
        DeriveIn(m_objective, m_coordinates, Full(eta), gf, hf, ff);
        for (int j = 0; j < 3; ++j) {
            g[j] += gf[j + 1];
            for (int k = 0; k < 3; ++k) {
                H[j][k] += hf[j + 1][k + 1];
                F[j][k] += ff[j + 1][k + 1];
            }
        }
    }
    // A profile may pass through curves wider than the data: it is their minimum that
    // counts, not where they lie.
    bool PeakInData(const LikVector<3>&) const { return true; }

private:
    ObjectiveVector Full(const LikVector<3>& eta) const { return {m_psi, eta[0], eta[1], eta[2]}; }
    const FitObjective& m_objective;
    const Coordinates& m_coordinates;
    double m_psi;
    std::int64_t& m_evaluations;
};

// One quantity's profile, the points found so far kept to start the next ones from.
class Profile {
public:
    Profile(const FitObjective& objective, const Coordinates& coordinates,
            const ObjectiveVector& optimum, std::int64_t& evaluations)
        : m_objective(objective), m_coordinates(coordinates), m_evaluations(evaluations)
    {
        const ObjectiveVector phi = coordinates.FromNative(optimum);
        m_points.push_back({phi[0], {phi[1], phi[2], phi[3]}});
    }

    // The minimum of the objective with ψ held; false when it cannot be had. Started from
    // the nearest point found so far; where that does not reach a minimum, or reaches one
    // whose curve has no peak in the data (a nuisance fit that ran off along a flat
    // direction, often a higher minimum than the profile's), also from the optimum's, and
    // the lower of the two kept.
    bool At(double psi, double& value)
    {
        const Point* nearest = &m_points.front();
        for (const Point& p : m_points) {
            if (std::fabs(p.psi - psi) < std::fabs(nearest->psi - psi)) nearest = &p;
        }
        const NuisanceObjective nuisance(m_objective, m_coordinates, psi, m_evaluations);
        bool found = false;
        LikVector<3> best{};
        value = kInfinity;
        const LikVector<3> starts[2] = {nearest->eta, m_points.front().eta};
        for (int k = 0; k < 2; ++k) {
            if (k == 1 && (nearest == &m_points.front() ||
                           (found && m_objective.PeakInData(m_coordinates.ToNative(
                                         {psi, best[0], best[1], best[2]}))))) {
                break;
            }
            LikVector<3> eta = starts[k];
            const LikelihoodEnd<3> end = IterateLikelihood<3>(
                nuisance, eta, kProfileIterations, kProfilePercent, FitProgress(),
                [](int, int, const LikVector<3>&, const LikVector<3>&) { return std::string(); });
            const double v = nuisance.Value(eta);
            const bool minimised = end.termination == FitTermination::Converged ||
                                   (std::isfinite(end.gradient) &&
                                    end.gradient <= kStationaryGradient);
            if (minimised && std::isfinite(v) && v < value) {
                found = true;
                best = eta;
                value = v;
            }
        }
        if (found) m_points.push_back({psi, best});
        return found;
    }

private:
    struct Point {
        double psi;
        LikVector<3> eta;
    };
    const FitObjective& m_objective;
    const Coordinates& m_coordinates;
    std::int64_t& m_evaluations;
    std::vector<Point> m_points;
};

// Where ψ may go for one quantity: a width keeps its sign and stays within ten spans.
struct Range {
    double lo = -kInfinity;
    double hi = kInfinity;
};

enum class BoundResult { Found, Absent, Failed };

// The bound on one side (dir = ±1) where the profile reaches `target`.
BoundResult FindBound(Profile& profile, double psiHat, double error, double target, int dir,
                      Range range, double& bound)
{
    double inside = psiHat, insideValue = target - 1.0;  // below target by construction
    double outside = 0.0, outsideValue = 0.0;
    bool bracketed = false;
    // From half a standard error outward, doubling: a profile far from parabolic crosses
    // its target before one standard error as often as after.
    for (int k = -1; k <= kMaxDoublings && !bracketed; ++k) {
        double psi = psiHat + dir * error * std::ldexp(1.0, k);
        bool edge = false;
        if (psi <= range.lo || psi >= range.hi) {
            // The edge of the range, once, and no further.
            const double limit = dir > 0 ? range.hi : range.lo;
            if (!std::isfinite(limit)) return BoundResult::Absent;
            psi = limit;
            edge = true;
        }
        double value;
        bool found = profile.At(psi, value);
        // A point whose nuisance fit runs off: closer in, up to three times.
        for (int retry = 0; !found && retry < kPointRetries; ++retry) {
            psi = 0.5 * (inside + psi);
            edge = false;
            found = profile.At(psi, value);
        }
        if (!found) return BoundResult::Failed;
        if (value >= target) {
            outside = psi;
            outsideValue = value;
            bracketed = true;
        } else {
            if (edge) return BoundResult::Absent;
            inside = psi;
            insideValue = value;
        }
    }
    if (!bracketed) return BoundResult::Absent;

    // Brent's method on f(ψ) = profile(ψ) − target, f(inside) < 0 ≤ f(outside).
    double a = inside, fa = insideValue - target;
    double b = outside, fb = outsideValue - target;
    if (std::fabs(fa) < std::fabs(fb)) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = a, fc = fa, d = b - a;
    bool bisected = true;
    const double tolerance = kBoundTolerance * std::max(std::fabs(psiHat), error);
    for (int step = 0; step < kMaxRootSteps && fb != 0.0 && std::fabs(b - a) > tolerance; ++step) {
        double s;
        if (fa != fc && fb != fc) {  // inverse quadratic interpolation
            s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
                c * fa * fb / ((fc - fa) * (fc - fb));
        } else {  // the secant
            s = b - fb * (b - a) / (fb - fa);
        }
        const double lo = (3.0 * a + b) / 4.0;
        const bool outsideStep = !((s > std::min(lo, b)) && (s < std::max(lo, b)));
        const bool slow = bisected ? std::fabs(s - b) >= std::fabs(b - c) / 2.0
                                   : std::fabs(s - b) >= std::fabs(c - d) / 2.0;
        const bool tiny = bisected ? std::fabs(b - c) < tolerance : std::fabs(c - d) < tolerance;
        if (outsideStep || slow || tiny) {
            s = 0.5 * (a + b);
            bisected = true;
        } else {
            bisected = false;
        }
        double value;
        if (!profile.At(s, value)) return BoundResult::Failed;
        const double fs = value - target;
        d = c;
        c = b;
        fc = fb;
        if ((fa < 0.0) == (fs < 0.0)) {
            a = s;
            fa = fs;
        } else {
            b = s;
            fb = fs;
        }
        if (std::fabs(fa) < std::fabs(fb)) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
    }
    bound = b;
    return BoundResult::Found;
}

// The interval of one quantity in the given coordinates.
ProfileInterval IntervalOf(const FitObjective& objective, const Coordinates& coordinates,
                           const ObjectiveVector& optimum, double minimum, double rise, Range range,
                           std::int64_t& evaluations)
{
    ProfileInterval interval;
    // The standard error in these coordinates, from the inverse of the Hessian there.
    ObjectiveVector phi = coordinates.FromNative(optimum);
    ObjectiveVector g{};
    ObjectiveMatrix H{}, F{};
    DeriveIn(objective, coordinates, phi, g, H, F);
    ++evaluations;
    ObjectiveMatrix covariance{};
    if (InvertInformation<4>(H, covariance) || !(covariance[0][0] > 0.0)) {
        interval.problem = IntervalProblem::NotAnOptimum;
        return interval;
    }
    const double error = std::sqrt(covariance[0][0]);
    Profile profile(objective, coordinates, optimum, evaluations);
    BoundResult results[2];
    double bounds[2] = {0.0, 0.0};
    for (int side = 0; side < 2; ++side) {
        results[side] = FindBound(profile, phi[0], error, minimum + rise, side == 0 ? -1 : +1,
                                  range, bounds[side]);
    }
    if (results[0] == BoundResult::Found) interval.lower = bounds[0];
    if (results[1] == BoundResult::Found) interval.upper = bounds[1];
    if (results[0] == BoundResult::Failed || results[1] == BoundResult::Failed) {
        interval.problem = IntervalProblem::ProfileFailed;
    } else if (!interval.lower && !interval.upper) {
        interval.problem = IntervalProblem::NoBound;
    } else if (!interval.lower) {
        interval.problem = IntervalProblem::NoLowerBound;
    } else if (!interval.upper) {
        interval.problem = IntervalProblem::NoUpperBound;
    }
    return interval;
}

// The regularized incomplete beta function I_x(a, b), by its continued fraction (Lentz's
// method) on the side where it converges fast.
double IncompleteBeta(double x, double a, double b)
{
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    if (x > (a + 1.0) / (a + b + 2.0)) return 1.0 - IncompleteBeta(1.0 - x, b, a);
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x)) /
                         a;
    constexpr double kTiny = 1e-300;
    double f = 1.0, c = 1.0, d = 0.0;
    for (int i = 0; i <= 400; ++i) {
        const int m = i / 2;
        double numerator;
        if (i == 0) {
            numerator = 1.0;
        } else if (i % 2 == 0) {
            numerator = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        } else {
            numerator = -((a + m) * (a + b + m) * x) / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        }
        d = 1.0 + numerator * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        d = 1.0 / d;
        c = 1.0 + numerator / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        const double cd = c * d;
        f *= cd;
        if (std::fabs(1.0 - cd) < 1e-16) break;
    }
    return front * (f - 1.0);
}

}  // namespace

double FQuantileOneDegree(double probability, double dof)
{
    // P(|T| ≤ t) = 1 − I_{ν/(ν + t²)}(ν/2, 1/2), increasing in t: bisection on t.
    double lo = 0.0, hi = 1.0;
    auto within = [&](double t) {
        return 1.0 - IncompleteBeta(dof / (dof + t * t), 0.5 * dof, 0.5);
    };
    while (within(hi) < probability && hi < 1e8) hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (within(mid) < probability ? lo : hi) = mid;
    }
    const double t = 0.5 * (lo + hi);
    return t * t;
}

ProfileIntervals ComputeProfileIntervals(const FitWorkspace& ws, const FitSummary& summary)
{
    ProfileIntervals result;
    const bool unbinned = summary.m_method == FitMethod::Unbinned;
    const int quantities = unbinned ? kIntervalQuantityCount : kIntervalSignal;
    auto notAnOptimum = [&] {
        for (int q = 0; q < quantities; ++q) {
            result.intervals[q] = ProfileInterval{{}, {}, IntervalProblem::NotAnOptimum};
        }
        return result;
    };
    if (!summary.m_status.ok()) return notAnOptimum();
    const bool held = std::any_of(summary.m_fixed.begin(), summary.m_fixed.end(),
                                  [](bool h) { return h; });
    if (held || summary.m_slope || summary.m_weighted) {
        for (int q = 0; q < quantities; ++q) {
            result.intervals[q] = ProfileInterval{{}, {}, IntervalProblem::NotComputed};
        }
        return result;
    }

    // The objective, the optimum in its own parameters, and the rise to reach.
    const BinModel model = summary.m_binModel.value_or(BinModel::Point);
    std::unique_ptr<FitObjective> objective;
    ObjectiveVector optimum = ws.m_param;
    double rise = 0.5;
    double width = 0.0;
    UnbinnedRange samplesRange;
    if (summary.m_method == FitMethod::LeastSquares) {
        std::vector<SquaredPoint> points;
        if (!CollectSquaredPoints(ws, model, points).ok() || points.size() <= 4) {
            return notAnOptimum();
        }
        const double dof = static_cast<double>(points.size()) - 4.0;
        auto squares = std::make_unique<SquaresObjective>(std::move(points), model);
        // SSR rises by the factor 1 + F⁻¹(p; 1, n − 4)/(n − 4); the objective is SSR/2.
        const double probability = std::erf(1.0 / std::sqrt(2.0));
        rise = squares->Value(optimum) * FQuantileOneDegree(probability, dof) / dof;
        objective = std::move(squares);
    } else if (summary.m_method == FitMethod::Poisson) {
        CountedBins bins;
        if (!CollectCountedBins(ws, bins).ok()) return notAnOptimum();
        objective = MakePoissonObjective(std::move(bins), model);
    } else {
        const int count = ws.m_rawCount;
        if (count < 1 || ws.m_pointCount < 1 || !summary.m_signal || !summary.m_background) {
            return notAnOptimum();
        }
        // The fit window's samples, as the fit took them; the whole histogram's bin width.
        std::vector<double> samples;
        for (int i = 0; i < count; ++i) {
            const double x = ws.m_rawPoints[i].x;
            if (!ws.m_fitWindow || (x >= ws.m_fitRange[0] && x <= ws.m_fitRange[1])) {
                samples.push_back(x);
            }
        }
        if (samples.size() < 2) return notAnOptimum();
        samplesRange = {samples.front(), samples.back()};
        width = (ws.m_rawPoints[count - 1].x - ws.m_rawPoints[0].x) / ws.m_pointCount;
        objective = MakeUnbinnedObjective(std::move(samples), samplesRange);
        optimum = {*summary.m_signal, *summary.m_background, ws.m_param[2], ws.m_param[1]};
    }
    const double minimum = objective->Value(optimum);
    if (!std::isfinite(minimum)) return notAnOptimum();

    // The data's span, for the widths' and centres' ranges.
    double xMin = kInfinity, xMax = -kInfinity;
    const FittedSpan fitted = FittedPoints(ws);
    for (int i = fitted.first; i < fitted.first + std::min(fitted.count, kPointLimit); ++i) {
        xMin = std::min(xMin, ws.m_points[i].x);
        xMax = std::max(xMax, ws.m_points[i].x);
    }
    if (unbinned) {
        xMin = samplesRange.xMin;
        xMax = samplesRange.xMax;
    }
    const double span = xMax - xMin;
    const double b = unbinned ? optimum[3] : optimum[1];
    // A width keeps its sign, above a thousandth of the fitted one and within ten spans.
    const double narrowest = 1e-3 * std::fabs(b);
    const Range widthRange = b > 0.0 ? Range{narrowest, 10.0 * span}
                                     : Range{-10.0 * span, -narrowest};
    const Range centreRange{xMin - 10.0 * span, xMax + 10.0 * span};

    std::int64_t& evaluations = result.evaluations;
    if (!unbinned) {
        for (int k = 0; k < 4; ++k) {
            const Range range = k == 1 ? widthRange : k == 2 ? centreRange : Range{};
            result.intervals[k] = IntervalOf(*objective, NativeCoordinates(k), optimum, minimum,
                                             rise, range, evaluations);
        }
        return result;
    }
    // The unbinned fit: s, B, c, b natively; d = B·w/(max − min), increasing in B; a and
    // the fraction in coordinates of their own.
    result.intervals[kIntervalSignal] = IntervalOf(*objective, NativeCoordinates(0), optimum,
                                                   minimum, rise, Range{}, evaluations);
    result.intervals[kIntervalBackground] = IntervalOf(*objective, NativeCoordinates(1), optimum,
                                                       minimum, rise, Range{}, evaluations);
    result.intervals[kIntervalC] = IntervalOf(*objective, NativeCoordinates(2), optimum, minimum,
                                              rise, centreRange, evaluations);
    result.intervals[kIntervalB] = IntervalOf(*objective, NativeCoordinates(3), optimum, minimum,
                                              rise, widthRange, evaluations);
    ProfileInterval d = *result.intervals[kIntervalBackground];
    const double perBackground = width / (samplesRange.xMax - samplesRange.xMin);
    if (d.lower) d.lower = *d.lower * perBackground;
    if (d.upper) d.upper = *d.upper * perBackground;
    result.intervals[kIntervalD] = d;
    result.intervals[kIntervalA] = IntervalOf(*objective, HeightCoordinates(width, samplesRange),
                                              optimum, minimum, rise, Range{}, evaluations);
    result.intervals[kIntervalFraction] = IntervalOf(*objective, FractionCoordinates(), optimum,
                                                     minimum, rise, Range{}, evaluations);
    return result;
}
