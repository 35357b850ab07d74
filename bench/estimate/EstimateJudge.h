// Whether the unchanged fit, from a given start, ends at a known least-squares optimum.
//
// The fit runs as a user would run it to the last digit: convergence 1e-6 per cent,
// at most 500 iterations. It must end on its success path with a and b within 1e-6 of
// the optimum's own value (b by its magnitude, the model being even in b), c within
// 1e-6 of the width, and d within 1e-6 of the larger of |d| and |a|. Judging c against
// the width, not against c itself, keeps the test meaningful for peaks far from x = 0.
// With `ownScale` every parameter is judged against its own value instead (b by its
// magnitude): stricter for d near 0 and c near 0, looser for c far from 0.
#pragma once

#include "FitWorkspace.h"
#include "GaussFit.h"

bool ReachesOptimum(FitWorkspace& ws, const GaussParams& start, const GaussParams& optimum,
                    bool ownScale = false);
