// The objective a fit minimises, as the safeguarded Newton iteration (LikelihoodStep.h)
// and the profile intervals (ProfileIntervals.h) see it: a function of four parameters,
// its gradient and Hessian, and the information matrix that stands in where the Hessian
// is not positive definite.
//
// Poisson and least squares take a, b, c, d; the unbinned fit its own s, B, c, b.
#pragma once

#include <array>

using ObjectiveVector = std::array<double, 4>;
using ObjectiveMatrix = std::array<std::array<double, 4>, 4>;

class FitObjective {
public:
    virtual ~FitObjective() = default;
    // The objective up to a constant; +∞ outside the model's domain.
    virtual double Value(const ObjectiveVector& p) const = 0;
    // Its gradient, Hessian and information matrix at p, added to what the arrays hold.
    virtual void Derivatives(const ObjectiveVector& p, ObjectiveVector& gradient,
                             ObjectiveMatrix& hessian, ObjectiveMatrix& information) const = 0;
    // Whether p's curve has a peak inside the data (PeakInsideData).
    virtual bool PeakInData(const ObjectiveVector& p) const = 0;
};
