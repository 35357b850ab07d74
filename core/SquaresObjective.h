// Least squares as an objective of a, b, c, d: half the sum of the squared residuals of
// the points with a count (y ≠ 0), each point's expectation as its bin model says (the
// model at the point's x, or its mean over the bin's edges).
//
// Its derivatives are those of SSR/(2s²), s² = SSR/(n − k) (k the parameters fitted, 4
// unless some are held) at the point where they are
// taken (1 where that is not a positive number): the same minimum, a Newton step that
// does not change with the scale, and the scaled gradient least squares' own,
// |J_kᵀr|·√((JᵀJ)⁻¹_kk)/s; its information matrix is JᵀJ/s², whose inverse is the
// covariance s²·(JᵀJ)⁻¹.
#pragma once

#include "BinModel.h"
#include "FitObjective.h"
#include "FitWorkspace.h"
#include "Status.h"

#include <memory>
#include <vector>

struct SquaredPoint {
    double x, y;
    double lo, hi;  // the bin's edges, for the integral model
};

class SquaresObjective : public FitObjective {
public:
    // `fitted`: the parameters that are fitted, for s²'s degrees of freedom.
    SquaresObjective(std::vector<SquaredPoint> points, BinModel model, int fitted = 4);

    int Count() const { return static_cast<int>(m_points.size()); }
    // Σ y and Σ y² over the points, for R².
    double SumOfY() const;
    double SumOfSquaredY() const;

    double SumOfSquares(const ObjectiveVector& p) const;
    double Value(const ObjectiveVector& p) const override;  // SSR/2
    void Derivatives(const ObjectiveVector& p, ObjectiveVector& g, ObjectiveMatrix& H,
                     ObjectiveMatrix& F) const override;
    bool PeakInData(const ObjectiveVector& p) const override;

private:
    double Expected(const SquaredPoint& point, const ObjectiveVector& p) const;

    std::vector<SquaredPoint> m_points;
    BinModel m_model;
    int m_fitted;
    double m_xMin, m_xMax;
};

// The points of the workspace with y ≠ 0, with their bins' edges where it holds a
// histogram of raw samples. BinsWithoutEdges for the integral model without one;
// TooMuchData beyond kPointLimit points.
Status CollectSquaredPoints(const FitWorkspace& ws, BinModel model,
                            std::vector<SquaredPoint>& points);
