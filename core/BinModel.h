// What the model says a bin holds: its value at one point of the bin, or its mean over
// the bin.
//
// Point: the model at the bin's x (for a histogram the mean of its samples, or its centre
// when it is empty), evaluated as GaussModel evaluates it. Integral: the expected count
// of a bin [lo, hi] of width w as the mean of the model over it,
//   (1/w)·∫ₗₒʰⁱ [a·exp(−(x−c)²/(2b²)) + d] dx = d + a·|b|·√(2π)/w·(Φ(β) − Φ(α)),
// α = (lo − c)/|b|, β = (hi − c)/|b|, with Φ(β) − Φ(α) formed from the tail on the side
// where both limits lie, so that a bin far out on a tail keeps its digits. Counting
// evaluates a narrow peak at one point as if it filled the bin, which biases the width
// of coarse histograms; the integral does not.
//
// Both give the value, its gradient and its Hessian with respect to a, b, c, d, for the
// fits that take a bin model (the Poisson likelihood and least squares on counted
// samples).
#pragma once

#include "GaussFit.h"

#include <string_view>

enum class BinModel { Point, Integral };

// "point" or "integral", for options and reports.
const char* BinModelKey(BinModel model);
bool BinModelFromKey(std::string_view key, BinModel& model);

// The model's value at a bin, its gradient and its Hessian in a, b, c, d.
struct ModelDerivatives {
    double mu = 0.0;
    double J[4] = {};
    double H[4][4] = {};
};

// The model at x, as GaussModel forms it, and its derivatives.
ModelDerivatives PointDerivatives(double x, const GaussParams& p);

// Φ(β) − Φ(α) for α ≤ β, Φ the standard normal distribution.
double NormalProbability(double alpha, double beta);

// The mean of the model over [lo, hi] (lo < hi), and with its derivatives.
double BinMean(double lo, double hi, const GaussParams& p);
ModelDerivatives BinMeanDerivatives(double lo, double hi, const GaussParams& p);
