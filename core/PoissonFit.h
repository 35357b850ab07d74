// The Poisson maximum-likelihood fit of counted points.
//
// Each point is a bin with a count y (a whole number ≥ 0) whose expectation μ is the
// model as the bin model says (BinModel.h): GaussModel(x, a, b, c, d) at the bin's x, or
// the model's mean over the bin's edges (a histogram of raw samples only). Every bin
// takes part, the empty ones too: an empty bin says the model is small there. The fit maximises
//   log L = Σ (y ln μ − μ − ln y!)
// over a, b, c, d with the safeguarded Newton iteration of LikelihoodStep.h (the
// fallback matrix is the expected information Σ ∇μ∇μᵀ/μ), and prints RunFit's progress
// text of a, b, c, d after every iteration.
//
// Where a bin is: a non-empty bin of a histogram, and every pair, at its own x (for a
// histogram the mean of its samples); an empty bin of a histogram at its centre,
// min + (k + ½)·w with w = (max − min)/N rounded once as counting rounds it, min and max
// the smallest and largest sample and N the number of bins. A histogram's bin k spans
// [k·w + min, (k + 1)·w + min], the edges counting used.
//
// A start at which some μ is negative, or 0 at a bin with counts, has no likelihood: it
// is lifted by raising d until the smallest μ is 1% of the mean count (or of 1 when
// every bin is empty). A start that lifting cannot mend (not finite, b = 0) ends as
// Diverged without an iteration.
#pragma once

#include "BinModel.h"
#include "FitObjective.h"
#include "FitSummary.h"
#include "FitWorkspace.h"

#include <memory>
#include <vector>

// The bins of the workspace as the Poisson fit sees them.
struct CountedBins {
    std::vector<DataPoint> points;  // (x, y) with x placed as above
    std::vector<double> edges;      // a histogram's N + 1 edges; empty for pairs
    double ExpectedCount(int k, const GaussParams& p, BinModel model) const;
    ModelDerivatives Derivatives(int k, const GaussParams& p, BinModel model) const;
};

// CountsNotWhole when a y is not a whole number ≥ 0 (not finite included), TooMuchData
// beyond kPointLimit points.
Status CollectCountedBins(const FitWorkspace& ws, CountedBins& bins);

// The N + 1 edges k·w + min of the workspace's histogram of raw samples, as counting used
// them; false, and no edges, when its points are not such a histogram.
bool HistogramEdges(const FitWorkspace& ws, std::vector<double>& edges);

// −log L without its constant Σ ln y!: Σ (μ − y ln μ); +∞ for b = 0, a parameter that
// is not finite, some μ < 0, or μ = 0 at a bin with y > 0.
double PoissonNegLogLikelihood(const CountedBins& bins, BinModel model, const GaussParams& p);
// log L = Σ (y ln μ − μ − ln y!).
double PoissonLogLikelihood(const CountedBins& bins, BinModel model, const GaussParams& p);
// 2 Σ [μ − y + y ln(y/μ)], a bin with y = 0 adding 2μ.
double PoissonDeviance(const CountedBins& bins, BinModel model, const GaussParams& p);

// The fit (see RunMethodFit): CollectCountedBins' refusals, BinsWithoutEdges for the
// integral model on pairs, Diverged without an iteration when there is no point at all,
// then the iteration from m_initParam, writing m_param and filling `summary` (its
// termination, counts, likelihood and statistics). The data's span for NoPeak is that of
// the bins' x.
Status RunPoissonFit(FitWorkspace& ws, const FitProgress& progress, FitSummary& summary,
                     BinModel model = BinModel::Point);

// −log L of the bins (PoissonNegLogLikelihood) as a FitObjective over a, b, c, d.
std::unique_ptr<FitObjective> MakePoissonObjective(CountedBins bins, BinModel model);
