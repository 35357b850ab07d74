/*
 * Turns interval problems and interval quantities into the short keys used in reports; a value
 * outside either list gets an empty string.
 */
#include "ConfidenceIntervals.h"

const char* IntervalProblemKey(IntervalProblem problem)
{
    switch (problem) {
    case IntervalProblem::NoLowerBound:
        return "no_lower_bound";
    case IntervalProblem::NoUpperBound:
        return "no_upper_bound";
    case IntervalProblem::NoBound:
        return "no_bound";
    case IntervalProblem::ProfileFailed:
        return "profile_failed";
    case IntervalProblem::NotAnOptimum:
        return "not_an_optimum";
    case IntervalProblem::NotComputed:
        return "not_computed";
    }
    return "";
}

const char* IntervalQuantityKey(int quantity)
{
    // Indexed by IntervalQuantity, so this order must match the enum: kIntervalSignal, which is 4,
    // gives "signal".
    static const char* const kKeys[kIntervalQuantityCount] = {
        "a", "b", "c", "d", "signal", "background", "fraction"};
    return quantity >= 0 && quantity < kIntervalQuantityCount ? kKeys[quantity] : "";
}
