#include "IntegralLeastSquares.h"

#include "LikelihoodStep.h"
#include "PoissonFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The bins with a count, and their edges.
struct CountedBin {
    double y, lo, hi, x;
};

class SquaresObjective {
public:
    explicit SquaresObjective(std::vector<CountedBin> bins) : m_bins(std::move(bins))
    {
        for (const CountedBin& bin : m_bins) {
            m_xMin = std::min(m_xMin, bin.x);
            m_xMax = std::max(m_xMax, bin.x);
        }
    }

    int Count() const { return static_cast<int>(m_bins.size()); }

    bool PeakInData(const LikVector<4>& p) const
    {
        return PeakInsideData(p[1], p[2], m_xMin, m_xMax);
    }

    // SSR/2; +∞ for b = 0 or a value that is not finite.
    double Value(const LikVector<4>& p) const
    {
        for (double v : p) {
            if (!std::isfinite(v)) return kInfinity;
        }
        if (p[1] == 0.0) return kInfinity;
        const double sum = SumOfSquares(p);
        return std::isfinite(sum) ? 0.5 * sum : kInfinity;
    }

    double SumOfSquares(const LikVector<4>& p) const
    {
        double sum = 0.0;
        for (const CountedBin& bin : m_bins) {
            const double r = BinMean(bin.lo, bin.hi, p) - bin.y;
            sum += r * r;
        }
        return sum;
    }

    // The derivatives of SSR/(2s²) with s² = SSR/(n − 4) at p (1 where that is not a
    // positive number): the minimum is the same as SSR's, and the scaled gradient is
    // least squares' own.
    void Derivatives(const LikVector<4>& p, LikVector<4>& g, LikMatrix<4>& H,
                     LikMatrix<4>& F) const
    {
        double sum = 0.0;
        for (const CountedBin& bin : m_bins) {
            const ModelDerivatives m = BinMeanDerivatives(bin.lo, bin.hi, p);
            const double r = m.mu - bin.y;
            sum += r * r;
            for (int j = 0; j < 4; ++j) {
                g[j] += r * m.J[j];
                for (int k = 0; k < 4; ++k) {
                    const double outer = m.J[j] * m.J[k];
                    H[j][k] += outer + r * m.H[j][k];
                    F[j][k] += outer;
                }
            }
        }
        const int n = Count();
        const double variance = n > 4 ? sum / (n - 4) : 0.0;
        const double scale = variance > 0.0 && std::isfinite(variance) ? 1.0 / variance : 1.0;
        for (int j = 0; j < 4; ++j) {
            g[j] *= scale;
            for (int k = 0; k < 4; ++k) {
                H[j][k] *= scale;
                F[j][k] *= scale;
            }
        }
    }

private:
    std::vector<CountedBin> m_bins;
    double m_xMin = kInfinity;
    double m_xMax = -kInfinity;
};

}  // namespace

Status RunIntegralLeastSquares(FitWorkspace& ws, const FitProgress& progress,
                               FitSummary& summary)
{
    if (ws.m_pointCount > kPointLimit) return Status::TooMuch(kPointLimit);
    std::vector<double> edges;
    if (!HistogramEdges(ws, edges)) return Status::Error(StatusCode::BinsWithoutEdges);
    std::vector<CountedBin> bins;
    double dataSum = 0.0, dataSquares = 0.0;
    for (int k = 0; k < ws.m_pointCount; ++k) {
        const DataPoint& point = ws.m_points[k];
        if (point.y == 0.0) continue;
        bins.push_back({point.y, edges[k], edges[k + 1], point.x});
        dataSum += point.y;
        dataSquares += point.y * point.y;
    }
    FitStatistics& st = summary.m_statistics;
    if (bins.empty()) {
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        summary.m_termination = FitTermination::Diverged;
        return Status::Error(StatusCode::Diverged);
    }

    const SquaresObjective objective(std::move(bins));
    GaussParams param = ws.m_initParam;
    LikelihoodEnd<4> end = IterateLikelihood<4>(objective, param, ws.m_iterLimit,
                                                ws.m_convPercent, progress, ProgressText);
    ws.m_param = param;
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    // The curve's FWHM and area as for any fit; the rest is this model's.
    st = ComputeFitStatistics(ws, param);
    const int n = objective.Count();
    const double ssr = objective.SumOfSquares(param);
    st.m_pointCount = n;
    st.m_degreesOfFreedom = n - 4;
    st.m_sumOfSquares = ssr;
    st.m_residualVariance.reset();
    if (n > 4) st.m_residualVariance = ssr / (n - 4);
    st.m_rSquared.reset();
    const double spread = dataSquares - dataSum * dataSum / n;
    if (spread > 0.0) st.m_rSquared = 1.0 - ssr / spread;
    st.m_uncertainty.reset();
    st.m_unavailable.reset();
    st.m_gradient.reset();

    std::optional<StatsUnavailable> reason;
    for (double v : param) {
        if (!std::isfinite(v)) reason = StatsUnavailable::NotFinite;
    }
    if (!reason && !std::isfinite(ssr)) reason = StatsUnavailable::NotFinite;
    if (!reason && n <= 4) reason = StatsUnavailable::TooFewPoints;
    if (!reason) {
        if (!end.derived) {
            objective.Derivatives(param, end.g, end.H, end.F);
            end.gradient = ScaledGradient<4>(end.g, end.F);
        }
        if (std::isfinite(end.gradient)) st.m_gradient = ssr == 0.0 ? 0.0 : end.gradient;
        // F is JᵀJ/s², whose inverse is the covariance s²·(JᵀJ)⁻¹.
        ParamMatrix covariance{};
        reason = InvertInformation<4>(end.F, covariance);
        if (!reason) {
            st.m_uncertainty = UncertaintyOfCovariance(covariance, param);
            if (!st.m_uncertainty) reason = StatsUnavailable::NotFinite;
        }
    }
    st.m_unavailable = reason;
    return StatusOfTermination(end.termination);
}
