/*
 * Fits by least squares through the FitObjective interface, over a list of points each holding x,
 * y and its bin's edges. The constructor records the points' x range, which PeakInData passes on
 * to PeakInsideData. Value and Derivatives evaluate each point's expectation through the chosen
 * bin model, either the model at x or its mean over [lo, hi]. CollectSquaredPoints builds the
 * point list from a workspace's fitted span.
 */
#include "SquaresObjective.h"

#include "FitWindow.h"
#include "LikelihoodStep.h"
#include "PoissonFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

SquaresObjective::SquaresObjective(std::vector<SquaredPoint> points, BinModel model, int fitted)
    : m_points(std::move(points)),
      m_model(model),
      m_fitted(fitted),
      m_xMin(kInfinity),
      m_xMax(-kInfinity)
{
    // With no points, m_xMin stays +∞ and m_xMax stays −∞.
    for (const SquaredPoint& point : m_points) {
        m_xMin = std::min(m_xMin, point.x);
        m_xMax = std::max(m_xMax, point.x);
    }
}

double SquaresObjective::SumOfY() const
{
    double sum = 0.0;
    for (const SquaredPoint& point : m_points) sum += point.y;
    return sum;
}

double SquaresObjective::SumOfSquaredY() const
{
    double sum = 0.0;
    for (const SquaredPoint& point : m_points) sum += point.y * point.y;
    return sum;
}

double SquaresObjective::Expected(const SquaredPoint& point, const ObjectiveVector& p) const
{
    return m_model == BinModel::Integral ? BinMean(point.lo, point.hi, p) : GaussModel(point.x, p);
}

double SquaresObjective::SumOfSquares(const ObjectiveVector& p) const
{
    double sum = 0.0;
    for (const SquaredPoint& point : m_points) {
        const double r = Expected(point, p) - point.y;
        sum += r * r;
    }
    return sum;
}

double SquaresObjective::Value(const ObjectiveVector& p) const
{
    for (double v : p) {
        if (!std::isfinite(v)) return kInfinity;
    }
    // A zero p[1] is refused like a non-finite parameter.
    if (p[1] == 0.0) return kInfinity;
    const double sum = SumOfSquares(p);
    // If the sum of squares overflows, the value is infinity rather than a non-finite number.
    return std::isfinite(sum) ? 0.5 * sum : kInfinity;
}

void SquaresObjective::Derivatives(const ObjectiveVector& p, ObjectiveVector& g, ObjectiveMatrix& H,
                                   ObjectiveMatrix& F) const
{
    ObjectiveVector gs{};
    ObjectiveMatrix hs{}, fs{};
    double sum = 0.0;
    for (const SquaredPoint& point : m_points) {
        const ModelDerivatives m = m_model == BinModel::Integral
                                       ? BinMeanDerivatives(point.lo, point.hi, p)
                                       : PointDerivatives(point.x, p);
        const double r = m.mu - point.y;
        sum += r * r;
        for (int j = 0; j < 4; ++j) {
            gs[j] += r * m.J[j];
            for (int k = 0; k < 4; ++k) {
                const double outer = m.J[j] * m.J[k];
                // hs is the Newton form, with the residual times the model's second derivatives;
                // fs keeps only JᵀJ.
                hs[j][k] += outer + r * m.H[j][k];
                fs[j][k] += outer;
            }
        }
    }
    const int n = Count();
    // For example, n = 10, m_fitted = 4 and sum = 12 give variance 2 and scale 0.5. With n ≤
    // m_fitted the scale falls back to 1.
    const double variance = n > m_fitted ? sum / (n - m_fitted) : 0.0;
    const double scale = variance > 0.0 && std::isfinite(variance) ? 1.0 / variance : 1.0;
    for (int j = 0; j < 4; ++j) {
        // The results are added into g, H and F rather than assigned, so the caller decides what
        // they start from.
        g[j] += gs[j] * scale;
        for (int k = 0; k < 4; ++k) {
            H[j][k] += hs[j][k] * scale;
            F[j][k] += fs[j][k] * scale;
        }
    }
}

bool SquaresObjective::PeakInData(const ObjectiveVector& p) const
{
    return PeakInsideData(p[1], p[2], m_xMin, m_xMax);
}

Status CollectSquaredPoints(const FitWorkspace& ws, BinModel model,
                            std::vector<SquaredPoint>& points)
{
    points.clear();
    const FittedSpan span = FittedPoints(ws);
    // The limit is checked on the whole span, before any point with y = 0 is skipped.
    if (span.count > kPointLimit) return Status::TooMuch(kPointLimit);
    std::vector<double> edges;
    const bool histogram = HistogramEdges(ws, edges);
    if (model == BinModel::Integral && !histogram)
        return Status::Error(StatusCode::BinsWithoutEdges);
    for (int k = span.first; k < span.first + span.count; ++k) {
        const DataPoint& point = ws.m_points[k];
        if (point.y == 0.0) continue;
        points.push_back(
            {point.x, point.y, histogram ? edges[k] : point.x, histogram ? edges[k + 1] : point.x});
    }
    return Status::Ok();
}
