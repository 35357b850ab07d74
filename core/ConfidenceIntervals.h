// The profile-likelihood intervals of a fit, as its summary and its report carry them
// (ProfileIntervals.h computes them).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

// Why a bound is absent.
enum class IntervalProblem {
    NoLowerBound,   // "no_lower_bound": the profile does not rise enough below
    NoUpperBound,   // "no_upper_bound": nor above
    NoBound,        // "no_bound": on neither side
    ProfileFailed,  // "profile_failed": a profile point could not be minimised
    NotAnOptimum,   // "not_an_optimum": the fit did not converge, or has no covariance
    NotComputed,    // "not_computed": the fit held parameters, had weights or a sloped
                    // baseline, for which no profile is computed
};
const char* IntervalProblemKey(IntervalProblem problem);

struct ProfileInterval {
    std::optional<double> lower;
    std::optional<double> upper;
    std::optional<IntervalProblem> problem;  // set when a bound is absent
};

// The quantities an interval is given for, in the report's order.
enum IntervalQuantity {
    kIntervalA,
    kIntervalB,
    kIntervalC,
    kIntervalD,
    kIntervalSignal,
    kIntervalBackground,
    kIntervalFraction,
    kIntervalQuantityCount
};
// "a", "b", "c", "d", "signal", "background", "fraction".
const char* IntervalQuantityKey(int quantity);

struct ProfileIntervals {
    // Absent: the quantity is not one of the method's (the yields and the fraction
    // outside the unbinned fit).
    std::array<std::optional<ProfileInterval>, kIntervalQuantityCount> intervals;
    std::int64_t evaluations = 0;  // of the objective or its derivatives
};
