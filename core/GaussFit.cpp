#include "GaussFit.h"

#include "FitWindow.h"
#include "NumberFormat.h"
#include "VectorClones.h"

#include <cmath>
#include <memory>

double GaussExponent(double x, double b, double c)
{
    double t = -(x - c);
    t = t * (x - c);
    t = t / 2.0;
    // Two divisions by b, never one by b·b: the rounding differs.
    t = t / b;
    t = t / b;
    return t;
}

double GaussModel(double x, const GaussParams& p)
{
    const double e = std::exp(GaussExponent(x, p[1], p[2]));
    return e * p[0] + p[3];
}

double SumOfSquaredResiduals(const FitWorkspace& ws, const GaussParams& p, double* exps)
{
    const FittedSpan span = FittedPoints(ws);
    if (span.count > kPointLimit) return std::nan("");
    const DataPoint* points = ws.m_points.data() + span.first;
    double sum = 0.0;
    for (int i = 0; i < span.count; ++i) {
        const DataPoint& point = points[i];
        if (point.y == 0.0) continue;
        const double e = std::exp(GaussExponent(point.x, p[1], p[2]));
        if (exps != nullptr) exps[i] = e;
        const double r = (e * p[0] + p[3]) - point.y;
        sum = sum + r * r;
    }
    return sum;
}

bool FitEndsWorse(double startSum, double endSum, double dataSum)
{
    if (!std::isfinite(endSum)) return true;
    const double bound = std::sqrt(startSum) * (1.0 + kEndWorseRelative) +
                         std::sqrt(dataSum) * kEndWorseOfData;
    return std::sqrt(endSum) > bound;
}

std::string ProgressLines(int iteration, int limit, const char* const names[], const double param[],
                          const double percent[], int count)
{
    std::string text;
    text.reserve(160);
    text += "計算回数 ";
    text += std::to_string(iteration);
    text += '/';
    text += std::to_string(limit);
    text += "\n変数\t収束判定(％)\n";
    for (int k = 0; k < count; ++k) {
        text += names[k];
        AppendLe(text, param[k]);
        text += '\t';
        AppendLe(text, percent[k]);
        text += '\n';
    }
    return text;
}

std::string ProgressText(int iteration, int limit, const GaussParams& param,
                         const GaussParams& percent)
{
    static const char* const kNames[4] = {"a=", "b=", "c=", "d="};
    return ProgressLines(iteration, limit, kNames, param.data(), percent.data(), 4);
}

namespace {

// Every division of an iteration, as one loop without branches over all points, so that
// the compiler runs it on several points at once: each value is still computed by
// exactly the operations, in exactly the order, written here (lanes of a vector round
// as single operations do, and nothing is fused). The last factor of J_i1 and J_i2,
// the exponential, is multiplied in afterwards, which is the same last operation.
// Values for points with y = 0 are computed and never read. Where the processor has
// AVX2 the loop runs four points at a time, else two (VectorClones.h).

KURVALIN_FIT_CLONES
void Quotients(const DataPoint* points, int n, double a, double b, double c, FitTables& t)
{
    for (int i = 0; i < n; ++i) {
        const double dx = points[i].x - c;
        double u = -dx;
        u = u * dx;
        u = u / 2.0;
        u = u / b;
        u = u / b;
        t.t[i] = u;
        t.p1[i] = dx * a * dx / b / b / b;
        t.p2[i] = dx * a / b / b;
    }
}

// Solves N·s = g by elimination in the natural row order, without pivot search, row
// exchange or a test of the pivot: a zero pivot gives infinities or not-a-number
// values, which the caller lets through. The diagonal entries and those below it are
// not cleared after their row is used; they are never read again.
void Solve(double N[4][4], double g[4], double s[4])
{
    for (int k = 0; k < 3; ++k) {
        const double p = N[k][k];
        for (int j = k + 1; j < 4; ++j) N[k][j] = N[k][j] / p;
        g[k] = g[k] / p;
        for (int i = k + 1; i < 4; ++i) {
            const double f = N[i][k];
            for (int j = k + 1; j < 4; ++j) N[i][j] = N[i][j] - f * N[k][j];
            g[i] = g[i] - f * g[k];
        }
    }
    s[3] = g[3] / N[3][3];
    for (int k = 2; k >= 0; --k) {
        double v = g[k];
        for (int j = k + 1; j < 4; ++j) v = v - N[k][j] * s[j];
        s[k] = v;
    }
}

}  // namespace

Status RunFit(FitWorkspace& ws, const FitProgress& progress)
{
    // Default-initialised, not zero-filled: the fit writes every entry it reads.
    std::unique_ptr<FitTables> tables(new FitTables);
    return RunFit(ws, progress, *tables);
}

Status RunFit(FitWorkspace& ws, const FitProgress& progress, FitTables& tables, FitCounts* counts)
{
    FitCounts unused;
    FitCounts& cost = counts != nullptr ? *counts : unused;
    cost = FitCounts();
    const FittedSpan span = FittedPoints(ws);
    const int pointCount = span.count;
    if (pointCount > kPointLimit) return Status::TooMuch(kPointLimit);

    const DataPoint* points = ws.m_points.data() + span.first;
    GaussParams& param = ws.m_param;
    param = ws.m_initParam;
    const int limit = ws.m_iterLimit;
    int n = 0;
    bool converged = false;
    // The sum of squared residuals at the initial values, which the first iteration
    // forms anyway (GaussModel's operations, in point order).
    double startSum = 0.0;

    while (n < limit && !converged) {
        const double a = param[0], b = param[1], c = param[2], d = param[3];

        Quotients(points, pointCount, a, b, c, tables);
        // The exponentials in a loop of their own: a call inside the sums below would
        // make every running sum leave its register around it.
        for (int i = 0; i < pointCount; ++i) {
            if (points[i].y != 0.0) tables.e[i] = std::exp(tables.t[i]);
        }

        double N[4][4] = {};
        double g[4] = {};
        double s[4] = {};
        double sum = 0.0;
        // For each point that takes part (y ≠ 0), in ascending order: the residual (model
        // minus data, as GaussModel evaluates the model), the derivatives, and their
        // share of the normal equations. Only the upper triangle with the diagonal is
        // summed, each sum formed in ascending point order.
        for (int i = 0; i < pointCount; ++i) {
            const double y = points[i].y;
            if (y == 0.0) continue;
            const double e = tables.e[i];
            const double ri = e * a + d - y;
            sum = sum + ri * ri;
            const double J[4] = {e, tables.p1[i] * e, tables.p2[i] * e, 1.0};
            for (int j = 0; j < 4; ++j) g[j] = g[j] - J[j] * ri;
            for (int j = 0; j < 4; ++j) N[0][j] = J[0] * J[j] + N[0][j];
            for (int j = 1; j < 4; ++j) N[1][j] = J[1] * J[j] + N[1][j];
            for (int j = 2; j < 4; ++j) N[2][j] = J[2] * J[j] + N[2][j];
            N[3][3] = J[3] * J[3] + N[3][3];
        }
        N[1][0] = N[0][1];
        N[2][0] = N[0][2];
        N[3][0] = N[0][3];
        N[2][1] = N[1][2];
        N[3][1] = N[1][3];
        N[3][2] = N[2][3];

        Solve(N, g, s);
        if (n == 0) startSum = sum;

        GaussParams percent;
        for (int k = 0; k < 4; ++k) param[k] = s[k] + param[k];
        // Against the updated values. A not-a-number percentage passes the test below
        // (it is not >= the threshold); an infinite one fails.
        for (int k = 0; k < 4; ++k) percent[k] = std::fabs(s[k] / param[k] * 100.0);
        converged = true;
        for (int k = 0; k < 4; ++k) {
            if (percent[k] >= ws.m_convPercent) converged = false;
        }

        if (progress) progress(ProgressText(n + 1, limit, param, percent));
        ++n;
        cost.iterations = n;
        ++cost.evaluations;
    }

    for (double v : param) {
        if (!std::isfinite(v)) return Status::Error(StatusCode::Diverged);
    }
    // Leaving the loop before the limit means it converged; a limit of 0 or less runs
    // no iteration at all and counts as reaching it.
    if (n >= limit) return Status::Error(StatusCode::LimitReached);
    // Every relative change is also small when all parameters run off to huge values at
    // the same rate: a success must end with residuals no larger than those it began with.
    double dataSum = 0.0;
    for (int i = 0; i < pointCount; ++i) {
        const double y = points[i].y;
        if (y != 0.0) dataSum = dataSum + y * y;
    }
    ++cost.evaluations;
    if (FitEndsWorse(startSum, SumOfSquaredResiduals(ws, param, tables.e), dataSum)) {
        return Status::Error(StatusCode::Diverged);
    }
    return Status::Ok();
}
