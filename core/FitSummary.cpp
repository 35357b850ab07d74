/*
 * Converts between fit termination reasons, their report keys and least-squares Status codes.
 * TerminationOfStatus and StatusOfTermination map Ok, LimitReached, Stalled and NoPeak onto each
 * other both ways. Every other status, refusals of the data included, becomes Diverged, and
 * Diverged maps back to the Diverged error.
 */
#include "FitSummary.h"

const char* FitTerminationKey(FitTermination termination)
{
    switch (termination) {
    case FitTermination::Converged:
        return "converged";
    case FitTermination::Limit:
        return "limit";
    case FitTermination::Diverged:
        return "diverged";
    case FitTermination::Stalled:
        return "stalled";
    case FitTermination::NoPeak:
        return "no_peak";
    }
    // A value outside the five enumerators falls out of the switch to here.
    return "";
}

FitTermination TerminationOfStatus(const Status& status)
{
    switch (status.code()) {
    case StatusCode::Ok:
        return FitTermination::Converged;
    case StatusCode::LimitReached:
        return FitTermination::Limit;
    case StatusCode::Stalled:
        return FitTermination::Stalled;
    case StatusCode::NoPeak:
        return FitTermination::NoPeak;
    // TooMuchData and the other refusals land here too.
    default:
        return FitTermination::Diverged;
    }
}

Status StatusOfTermination(FitTermination termination)
{
    switch (termination) {
    case FitTermination::Converged:
        return Status::Ok();
    case FitTermination::Limit:
        return Status::Error(StatusCode::LimitReached);
    case FitTermination::Diverged:
        // Falls through to the return after the switch, which also serves out-of-range values.
        break;
    case FitTermination::Stalled:
        return Status::Error(StatusCode::Stalled);
    case FitTermination::NoPeak:
        return Status::Error(StatusCode::NoPeak);
    }
    return Status::Error(StatusCode::Diverged);
}
