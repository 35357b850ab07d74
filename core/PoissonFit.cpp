/*
 * Turns the workspace's fitted points into counted bins and fits the Gaussian model to them by
 * Poisson maximum likelihood. CollectCountedBins must run first: it checks every count, moves
 * empty histogram bins to their centres and trims the histogram edges so that bin i lies between
 * edges[i] and edges[i + 1], which is what ExpectedCount and Derivatives index. RunPoissonFit
 * wraps a PoissonObjective over those bins in HeldObjective and iterates. It then fills the
 * summary from the final parameters, with the covariance taken from the inverse of the Hessian.
 */
#include "PoissonFit.h"

#include "FitWindow.h"
#include "LikelihoodStep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Keeps its own copy of the bins, plus the smallest and largest bin x, so that PeakInData can
// compare the fitted peak with the data's span.
class PoissonObjective : public FitObjective {
public:
    // With no bins the span stays at +∞ and −∞.
    PoissonObjective(CountedBins bins, BinModel model) : m_bins(std::move(bins)), m_model(model)
    {
        for (const DataPoint& bin : m_bins.points) {
            m_xMin = std::min(m_xMin, bin.x);
            m_xMax = std::max(m_xMax, bin.x);
        }
    }

    bool PeakInData(const LikVector<4>& p) const override
    {
        return PeakInsideData(p[1], p[2], m_xMin, m_xMax);
    }

    double Value(const LikVector<4>& p) const override
    {
        return PoissonNegLogLikelihood(m_bins, m_model, p);
    }

    // Adds to g, H and F rather than overwriting them. Per bin, ∂(μ − y ln μ) = (1 − y/μ)∇μ, and
    // the second derivative is (y/μ²)∇μ∇μᵀ + (1 − y/μ)∇²μ. For example, y = 4 and μ = 2 give slope
    // −1 and curvature 1.
    void Derivatives(const LikVector<4>& p, LikVector<4>& g, LikMatrix<4>& H,
                     LikMatrix<4>& F) const override
    {
        const int n = static_cast<int>(m_bins.points.size());
        for (int k = 0; k < n; ++k) {
            const ModelDerivatives m = m_bins.Derivatives(k, p, m_model);
            // NaN fails this test too, so such a bin adds nothing.
            if (!(m.mu > 0.0)) continue;  // an empty bin where the model is 0
            const double ratio = m_bins.points[k].y / m.mu;
            const double slope = 1.0 - ratio;
            const double curvature = ratio / m.mu;
            for (int j = 0; j < 4; ++j) {
                g[j] += slope * m.J[j];
                for (int l = 0; l < 4; ++l) {
                    H[j][l] += curvature * m.J[j] * m.J[l] + slope * m.H[j][l];
                    F[j][l] += m.J[j] * m.J[l] / m.mu;
                }
            }
        }
    }

private:
    CountedBins m_bins;
    BinModel m_model;
    double m_xMin = kInfinity;
    double m_xMax = -kInfinity;
};

// Raises d so that the smallest μ is 1% of the mean count, when the start has no
// likelihood.
void LiftStart(const CountedBins& bins, BinModel model, GaussParams& p)
{
    // Acts only when the start has no likelihood. If the smallest μ is −3 and the mean count is
    // 50, the floor is 0.5 and d rises by 3.5. The result is not checked again.
    if (std::isfinite(PoissonNegLogLikelihood(bins, model, p)) || bins.points.empty()) return;
    double smallest = kInfinity;
    double mean = 0.0;
    const int n = static_cast<int>(bins.points.size());
    for (int k = 0; k < n; ++k) {
        smallest = std::min(smallest, bins.ExpectedCount(k, p, model));
        mean += bins.points[k].y;
    }
    mean = mean / static_cast<double>(n);
    // When every bin is empty the mean is 0, so the floor becomes 0.01.
    const double floor = 0.01 * (mean > 0.0 ? mean : 1.0);
    if (std::isfinite(smallest)) p[3] = p[3] - smallest + floor;
}

}  // namespace

double CountedBins::ExpectedCount(int k, const GaussParams& p, BinModel model) const
{
    // Reads edges[k + 1], so the integral model needs one more edge than there are points;
    // RunPoissonFit refuses it when there are no edges.
    if (model == BinModel::Integral) return BinMean(edges[k], edges[k + 1], p);
    return GaussModel(points[k].x, p);
}

ModelDerivatives CountedBins::Derivatives(int k, const GaussParams& p, BinModel model) const
{
    if (model == BinModel::Integral) return BinMeanDerivatives(edges[k], edges[k + 1], p);
    return PointDerivatives(points[k].x, p);
}

bool HistogramEdges(const FitWorkspace& ws, std::vector<double>& edges)
{
    edges.clear();
    const int count = ws.m_pointCount;
    const bool histogram = ws.m_fileFormat == kFormatSamples && ws.m_rawCount >= 1 &&
                           ws.m_rawCount <= kRawCapacity && count > 0 && count <= kPointLimit;
    if (!histogram) return false;
    const double xMin = ws.m_rawPoints[0].x;
    // Rounded once, as counting rounds it.
    const double width = (ws.m_rawPoints[ws.m_rawCount - 1].x - xMin) / count;
    for (int k = 0; k <= count; ++k) edges.push_back(static_cast<double>(k) * width + xMin);
    return true;
}

Status CollectCountedBins(const FitWorkspace& ws, CountedBins& bins)
{
    const FittedSpan span = FittedPoints(ws);
    if (span.count > kPointLimit) return Status::TooMuch(kPointLimit);
    bins.points.clear();
    const bool histogram = HistogramEdges(ws, bins.edges);
    double xMin = 0.0, width = 0.0;
    if (histogram) {
        xMin = ws.m_rawPoints[0].x;
        // Rounded once, as counting rounds it.
        width = (ws.m_rawPoints[ws.m_rawCount - 1].x - xMin) / ws.m_pointCount;
        // The fitted bins' own edges.
        bins.edges.erase(bins.edges.begin() + span.first + std::max(span.count, 0) + 1,
                         bins.edges.end());
        // The tail is erased first so that span.first still indexes the original edges. With first
        // = 2 and count = 3, edges 2 to 5 remain: four edges for three bins.
        bins.edges.erase(bins.edges.begin(), bins.edges.begin() + span.first);
    }
    for (int i = 0; i < std::max(span.count, 0); ++i) {
        const int k = span.first + i;
        DataPoint bin = ws.m_points[k];
        // NaN fails the first test, −1 fails it too, and 2.5 fails the floor test.
        if (!(bin.y >= 0.0) || !std::isfinite(bin.y) || std::floor(bin.y) != bin.y) {
            return Status::Error(StatusCode::CountsNotWhole);
        }
        // Only an empty bin is moved. Bin k = 1 with width 2.5 and min 0 goes to 3.75.
        if (histogram && bin.y == 0.0) bin.x = (static_cast<double>(k) + 0.5) * width + xMin;
        bins.points.push_back(bin);
    }
    return Status::Ok();
}

double PoissonNegLogLikelihood(const CountedBins& bins, BinModel model, const GaussParams& p)
{
    // b = 0 is no peak but a spike of no width: outside the model.
    for (double v : p) {
        if (!std::isfinite(v)) return kInfinity;
    }
    if (p[1] == 0.0) return kInfinity;
    double sum = 0.0;
    const int n = static_cast<int>(bins.points.size());
    for (int k = 0; k < n; ++k) {
        const double y = bins.points[k].y;
        const double mu = bins.ExpectedCount(k, p, model);
        // Also returns +∞ when μ is NaN.
        if (!(mu >= 0.0)) return kInfinity;
        // An empty bin adds only μ, which avoids computing 0·ln 0.
        if (y == 0.0) {
            sum += mu;
        } else {
            if (mu == 0.0) return kInfinity;
            sum += mu - y * std::log(mu);
        }
    }
    // A sum that overflows, or turns NaN through inf − inf, is reported as no likelihood.
    return std::isfinite(sum) ? sum : kInfinity;
}

double PoissonLogLikelihood(const CountedBins& bins, BinModel model, const GaussParams& p)
{
    double sum = 0.0;
    const int n = static_cast<int>(bins.points.size());
    for (int k = 0; k < n; ++k) {
        const double y = bins.points[k].y;
        const double mu = bins.ExpectedCount(k, p, model);
        // Unlike PoissonNegLogLikelihood this refuses nothing. lgamma(y + 1) is ln y!, so y = 3
        // subtracts ln 6.
        const double yLogMu = y == 0.0 ? 0.0 : y * std::log(mu);
        sum += yLogMu - mu - std::lgamma(y + 1.0);
    }
    return sum;
}

double PoissonDeviance(const CountedBins& bins, BinModel model, const GaussParams& p)
{
    double sum = 0.0;
    const int n = static_cast<int>(bins.points.size());
    for (int k = 0; k < n; ++k) {
        const double y = bins.points[k].y;
        const double mu = bins.ExpectedCount(k, p, model);
        // For y = 4 and μ = 2 the term is 2 − 4 + 4 ln 2 ≈ 0.77, and the function returns twice
        // the sum.
        const double yLog = y == 0.0 ? 0.0 : y * std::log(y / mu);
        sum += mu - y + yLog;
    }
    return 2.0 * sum;
}

Status RunPoissonFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary,
                     BinModel model)
{
    CountedBins bins;
    Status collected = CollectCountedBins(ws, bins);
    if (!collected.ok()) return collected;
    if (model == BinModel::Integral && bins.edges.empty() && !bins.points.empty()) {
        return Status::Error(StatusCode::BinsWithoutEdges);
    }
    FitStatistics& st = summary.m_statistics;
    if (bins.points.empty()) {
        // Nothing to fit, as for the least-squares fit without points.
        st.m_unavailable = StatsUnavailable::TooFewPoints;
        summary.m_termination = FitTermination::Diverged;
        return Status::Error(StatusCode::Diverged);
    }

    GaussParams param = ws.m_initParam;
    const std::array<bool, 4> held{ws.m_fixed[0], ws.m_fixed[1], ws.m_fixed[2], ws.m_fixed[3]};
    // A held d is the user's: a start it leaves without a likelihood diverges.
    if (!held[3]) LiftStart(bins, model, param);
    const PoissonObjective counts(bins, model);
    const HeldObjective<4, PoissonObjective> objective(counts, held);
    LikelihoodEnd<4> end = IterateLikelihood<4>(objective, param, ws.m_iterLimit, ws.m_convPercent,
                                                progress, ProgressText);
    // param now holds where the iteration ended; it is stored whatever the termination.
    ws.m_param = param;
    summary.m_termination = end.termination;
    summary.m_iterations = end.iterations;
    summary.m_evaluations = end.evaluations;

    summary.m_logLikelihood = PoissonLogLikelihood(bins, model, param);
    summary.m_deviance = PoissonDeviance(bins, model, param);
    st = ComputeFitStatistics(ws, param);
    st.m_pointCount = static_cast<int>(bins.points.size());
    // Degrees of freedom are bins minus free parameters: 20 bins with d held give 17.
    st.m_degreesOfFreedom = st.m_pointCount - FreeCount<4>(held);
    // The least-squares quantities that ComputeFitStatistics filled in have no meaning for this
    // fit and are cleared; the uncertainty and gradient are recomputed below.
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
        // The derivatives are evaluated here only when the iteration did not leave them at the
        // final point.
        if (!end.derived) {
            objective.Derivatives(param, end.g, end.H, end.F);
            end.gradient = ScaledGradient<4>(end.g, end.F);
        }
        if (std::isfinite(end.gradient)) st.m_gradient = end.gradient;
        // An empty result means the inversion succeeded.
        reason = InvertInformation<4>(end.H, covariance);
        // Held parameters get no variance.
        ClearHeld<4>(held, covariance);
    }
    if (!reason) {
        st.m_uncertainty = UncertaintyOfCovariance(covariance, param);
        if (!st.m_uncertainty) reason = StatsUnavailable::NotFinite;
    }
    st.m_unavailable = reason;
    // The status follows the termination even when the statistics are unavailable.
    return StatusOfTermination(end.termination);
}

std::unique_ptr<FitObjective> MakePoissonObjective(CountedBins bins, BinModel model)
{
    // The bins are moved into the objective; ComputeProfileIntervals uses it to take −log L at
    // points other than the optimum.
    return std::make_unique<PoissonObjective>(std::move(bins), model);
}
