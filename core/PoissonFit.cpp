#include "PoissonFit.h"

#include "LikelihoodStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The model's value, gradient and Hessian with respect to a, b, c, d at x; the value
// is GaussModel's, evaluated the same way.
struct ModelDerivatives {
    double mu;
    double J[4];
    double H[4][4];
};

ModelDerivatives Derive(double x, const GaussParams& p)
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

class PoissonObjective {
public:
    explicit PoissonObjective(const std::vector<DataPoint>& bins) : m_bins(bins)
    {
        for (const DataPoint& bin : bins) {
            m_xMin = std::min(m_xMin, bin.x);
            m_xMax = std::max(m_xMax, bin.x);
        }
    }

    bool PeakInData(const LikVector<4>& p) const
    {
        return PeakInsideData(p[1], p[2], m_xMin, m_xMax);
    }

    double Value(const LikVector<4>& p) const { return PoissonNegLogLikelihood(m_bins, p); }

    void Derivatives(const LikVector<4>& p, LikVector<4>& g, LikMatrix<4>& H, LikMatrix<4>& F) const
    {
        for (const DataPoint& bin : m_bins) {
            const ModelDerivatives m = Derive(bin.x, p);
            if (!(m.mu > 0.0)) continue;  // an empty bin where the model is 0
            const double ratio = bin.y / m.mu;
            const double slope = 1.0 - ratio;
            const double curvature = ratio / m.mu;
            for (int j = 0; j < 4; ++j) {
                g[j] += slope * m.J[j];
                for (int k = 0; k < 4; ++k) {
                    H[j][k] += curvature * m.J[j] * m.J[k] + slope * m.H[j][k];
                    F[j][k] += m.J[j] * m.J[k] / m.mu;
                }
            }
        }
    }

private:
    const std::vector<DataPoint>& m_bins;
    double m_xMin = kInfinity;
    double m_xMax = -kInfinity;
};

// Raises d so that the smallest μ is 1% of the mean count, when the start has no
// likelihood.
void LiftStart(const std::vector<DataPoint>& bins, GaussParams& p)
{
    if (std::isfinite(PoissonNegLogLikelihood(bins, p)) || bins.empty()) return;
    double smallest = kInfinity;
    double mean = 0.0;
    for (const DataPoint& bin : bins) {
        smallest = std::min(smallest, GaussModel(bin.x, p));
        mean += bin.y;
    }
    mean = mean / static_cast<double>(bins.size());
    const double floor = 0.01 * (mean > 0.0 ? mean : 1.0);
    if (std::isfinite(smallest)) p[3] = p[3] - smallest + floor;
}

}  // namespace

Status CollectCountedBins(const FitWorkspace& ws, std::vector<DataPoint>& bins)
{
    const int count = ws.m_pointCount;
    if (count > kPointLimit) return Status::TooMuch(kPointLimit);
    const bool histogram = ws.m_fileFormat == kFormatSamples && ws.m_rawCount >= 1 &&
                           ws.m_rawCount <= kRawCapacity;
    double xMin = 0.0, width = 0.0;
    if (histogram && count > 0) {
        xMin = ws.m_rawPoints[0].x;
        // Rounded once, as counting rounds it.
        width = (ws.m_rawPoints[ws.m_rawCount - 1].x - xMin) / count;
    }
    bins.clear();
    for (int k = 0; k < std::max(count, 0); ++k) {
        DataPoint bin = ws.m_points[k];
        if (!(bin.y >= 0.0) || !std::isfinite(bin.y) || std::floor(bin.y) != bin.y) {
            return Status::Error(StatusCode::CountsNotWhole);
        }
        if (histogram && bin.y == 0.0) bin.x = (static_cast<double>(k) + 0.5) * width + xMin;
        bins.push_back(bin);
    }
    return Status::Ok();
}

double PoissonNegLogLikelihood(const std::vector<DataPoint>& bins, const GaussParams& p)
{
    // b = 0 is no peak but a spike of no width: outside the model.
    for (double v : p) {
        if (!std::isfinite(v)) return kInfinity;
    }
    if (p[1] == 0.0) return kInfinity;
    double sum = 0.0;
    for (const DataPoint& bin : bins) {
        const double mu = GaussModel(bin.x, p);
        if (!(mu >= 0.0)) return kInfinity;
        if (bin.y == 0.0) {
            sum += mu;
        } else {
            if (mu == 0.0) return kInfinity;
            sum += mu - bin.y * std::log(mu);
        }
    }
    return std::isfinite(sum) ? sum : kInfinity;
}

double PoissonLogLikelihood(const std::vector<DataPoint>& bins, const GaussParams& p)
{
    double sum = 0.0;
    for (const DataPoint& bin : bins) {
        const double mu = GaussModel(bin.x, p);
        const double yLogMu = bin.y == 0.0 ? 0.0 : bin.y * std::log(mu);
        sum += yLogMu - mu - std::lgamma(bin.y + 1.0);
    }
    return sum;
}

double PoissonDeviance(const std::vector<DataPoint>& bins, const GaussParams& p)
{
    double sum = 0.0;
    for (const DataPoint& bin : bins) {
        const double mu = GaussModel(bin.x, p);
        const double yLog = bin.y == 0.0 ? 0.0 : bin.y * std::log(bin.y / mu);
        sum += mu - bin.y + yLog;
    }
    return 2.0 * sum;
}

Status RunPoissonFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary)
{
    std::vector<DataPoint> bins;
    Status collected = CollectCountedBins(ws, bins);
    if (!collected.ok()) return collected;
    FitStatistics& st = summary.m_statistics;
    if (bins.empty()) {
        // Nothing to fit, as for the least-squares fit without points.
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        summary.m_termination = FitTermination::Diverged;
        return Status::Error(StatusCode::Diverged);
    }

    GaussParams param = ws.m_initParam;
    LiftStart(bins, param);
    const PoissonObjective objective(bins);
    LikelihoodEnd<4> end = IterateLikelihood<4>(objective, param, ws.m_iterLimit, ws.m_convPercent,
                                                progress, ProgressText);
    ws.m_param = param;
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    summary.m_logLikelihood = PoissonLogLikelihood(bins, param);
    summary.m_deviance = PoissonDeviance(bins, param);
    st = ComputeFitStatistics(ws, param);
    st.m_pointCount = static_cast<int>(bins.size());
    st.m_degreesOfFreedom = st.m_pointCount - 4;
    st.m_sumOfSquares.reset();
    st.m_residualVariance.reset();
    st.m_rSquared.reset();
    st.m_uncertainty.reset();
    st.m_unavailable.reset();
    st.m_gradient.reset();

    ParamMatrix covariance{};
    std::optional<StatsUnavailable> reason;
    for (double v : param) {
        if (!std::isfinite(v)) reason = StatsUnavailable::NotFinite;
    }
    if (!reason && !std::isfinite(objective.Value(param))) reason = StatsUnavailable::NotFinite;
    if (!reason) {
        if (!end.derived) {
            objective.Derivatives(param, end.g, end.H, end.F);
            end.gradient = ScaledGradient<4>(end.g, end.F);
        }
        if (std::isfinite(end.gradient)) st.m_gradient = end.gradient;
        reason = InvertInformation<4>(end.H, covariance);
    }
    if (!reason) {
        st.m_uncertainty = UncertaintyOfCovariance(covariance, param);
        if (!st.m_uncertainty) reason = StatsUnavailable::NotFinite;
    }
    st.m_unavailable = reason;
    return StatusOfTermination(end.termination);
}
