// Measures how often the fit, started from a given start, reaches the least-squares
// optimum of synthetic single peaks (see README.md in this folder).
//
//   estimate_measure dump PER_CATEGORY [FIRST] > cases.txt   the points of every case
//   estimate_measure measure cases.txt optima.txt [--list] [--own]
//   estimate_measure show cases.txt optima.txt NAME...   one case in detail
//   estimate_measure starts cases.txt   every estimate to the bit
//   estimate_measure cases NAME... > cases.txt   the points of the cases named
//   estimate_measure file pairs|samples PATH BINS A,B,C,D   a data file as a case
//
// `measure` runs the unchanged fit (convergence 1e-6 %, at most 500 iterations) from
// four starts: the estimate, the fixed 1, 1, 0, 0, the generating parameters and the
// optimum itself, and prints the share of cases whose fit ends on its success path at
// the global optimum (fit_optima.py). "lower": the share whose fit from the estimate
// missed that optimum but ended on its success path at a lower cost, which the global
// search should have found. "optimum": the share whose fit from the optimum itself ends
// there, the most any start can reach. "stationary": the share whose estimate's own
// refinement ended Converged.
#include "DataFileReader.h"
#include "EstimateCases.h"
#include "EstimateJudge.h"
#include "GaussFit.h"
#include "StartEstimate.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void DumpCase(const EstimateCase& c)
{
    std::printf("case %s %s %zu %.17g %.17g %.17g %.17g\n", c.name.c_str(), c.category.c_str(),
                c.points.size(), c.truth[0], c.truth[1], c.truth[2], c.truth[3]);
    for (const DataPoint& p : c.points) std::printf("%.17g %.17g\n", p.x, p.y);
}

int Dump(int perCategory, int first)
{
    for (const std::string& category : EstimateCategories()) {
        for (int i = first; i < first + perCategory; ++i) DumpCase(MakeEstimateCase(category, i));
    }
    return 0;
}

// The cases named category-index.
int DumpNamed(int count, char** names)
{
    for (int k = 0; k < count; ++k) {
        const std::string name = names[k];
        const auto dash = name.rfind('-');
        if (dash == std::string::npos) return 2;
        const EstimateCase c = MakeEstimateCase(name.substr(0, dash),
                                                std::atoi(name.c_str() + dash + 1));
        if (c.points.empty()) return 2;
        DumpCase(c);
    }
    return 0;
}

// A data file, loaded as the window loads it, in the format of `dump`; `start` stands
// in for the generating parameters as the optimizer's start.
int DumpFile(const std::string& layout, const std::string& path, int bins, const GaussParams& start)
{
    auto ws = std::make_unique<FitWorkspace>();
    ws->m_binCount = bins;
    const Status status = layout == "samples" ? ReadSampleFile(*ws, path) : ReadPairFile(*ws, path);
    if (!status.ok()) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 2;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("case %s file %d %.17g %.17g %.17g %.17g\n", name.c_str(), ws->m_pointCount,
                start[0], start[1], start[2], start[3]);
    for (int i = 0; i < ws->m_pointCount; ++i) {
        std::printf("%.17g %.17g\n", ws->m_points[i].x, ws->m_points[i].y);
    }
    return 0;
}

// Every case's estimate to the bit (hexadecimal), its termination and evaluations: two
// builds (say with and without KURVALIN_VECTOR_CLONES) must print the same.
int Starts(const char* casesPath)
{
    std::ifstream cases(casesPath);
    if (!cases) return 2;
    StartEstimator estimator;
    std::string word;
    while (cases >> word) {
        EstimateCase c;
        std::size_t n = 0;
        cases >> c.name >> c.category >> n >> c.truth[0] >> c.truth[1] >> c.truth[2] >> c.truth[3];
        c.points.resize(n);
        for (DataPoint& p : c.points) cases >> p.x >> p.y;
        const GaussParams p = estimator.Estimate(c.points.data(), static_cast<int>(n));
        std::printf("%s %a %a %a %a %s %lld\n", c.name.c_str(), p[0], p[1], p[2], p[3],
                    FitTerminationKey(estimator.Termination()),
                    static_cast<long long>(estimator.Evaluations()));
    }
    return 0;
}

struct Tally {
    int cases = 0;
    int reached[4] = {0, 0, 0, 0};  // from the estimate, 1, 1, 0, 0, the truth, the optimum
    int lower = 0;                  // missed from the estimate, but ended lower than the optimum
    int stationary = 0;             // the estimate's own refinement ended Converged
};

double Cost(const FitWorkspace& ws, const GaussParams& p)
{
    double sum = 0.0;
    for (int i = 0; i < ws.m_pointCount; ++i) {
        const DataPoint& q = ws.m_points[i];
        if (q.y == 0.0) continue;
        const double r = GaussModel(q.x, p) - q.y;
        sum += r * r;
    }
    return sum;
}

// Whether the fit from `start` ends on its success path at a lower cost than the
// optimum: a better minimum than the global search found.
bool EndsLower(FitWorkspace& ws, const GaussParams& start, const GaussParams& optimum)
{
    ws.m_initParam = start;
    ws.m_convPercent = 1e-6;
    ws.m_iterLimit = 500;
    if (!RunFit(ws, FitProgress()).ok()) return false;
    return Cost(ws, ws.m_param) < Cost(ws, optimum) * (1.0 - 1e-12);
}

void Show(const EstimateCase& c, FitWorkspace& ws, const GaussParams& optimum)
{
    auto line = [&](const char* what, const GaussParams& p) {
        std::printf("  %-9s %.10g %.10g %.10g %.10g  cost %.10g\n", what, p[0], p[1], p[2], p[3],
                    Cost(ws, p));
    };
    int n = 0;
    for (int i = 0; i < ws.m_pointCount; ++i) n += ws.m_points[i].y != 0.0;
    std::printf("%s: %d points taking part\n", c.name.c_str(), n);
    line("truth", c.truth);
    line("optimum", optimum);
    StartEstimator estimator;
    const GaussParams start = estimator.Estimate(ws.m_points.data(), ws.m_pointCount);
    line("estimate", start);
    std::printf("  its refinement: %s, scaled gradient %.3g, %lld evaluations\n",
                FitTerminationKey(estimator.Termination()), estimator.Gradient(),
                static_cast<long long>(estimator.Evaluations()));
    ws.m_initParam = start;
    ws.m_convPercent = 1e-6;
    ws.m_iterLimit = 500;
    const Status status = RunFit(ws, FitProgress());
    line(status.ok() ? "fit ok" : "fit fails", ws.m_param);
}

int Measure(const char* casesPath, const char* optimaPath, bool list, bool own,
            const std::string& only = std::string())
{
    std::map<std::string, GaussParams> optima;
    std::ifstream optimaFile(optimaPath);
    std::string line;
    while (std::getline(optimaFile, line)) {
        std::istringstream in(line);
        std::string name, verdict;
        GaussParams p{};
        in >> name >> verdict;
        if (verdict == "ok" && in >> p[0] >> p[1] >> p[2] >> p[3]) optima[name] = p;
    }
    std::ifstream cases(casesPath);
    if (!cases || !optimaFile.eof()) {
        std::fprintf(stderr, "cannot read %s or %s\n", casesPath, optimaPath);
        return 2;
    }
    std::map<std::string, Tally> tallies;
    Tally total;
    auto ws = std::make_unique<FitWorkspace>();
    std::string word;
    while (cases >> word) {
        EstimateCase c;
        std::size_t n = 0;
        cases >> c.name >> c.category >> n >> c.truth[0] >> c.truth[1] >> c.truth[2] >> c.truth[3];
        c.points.resize(n);
        for (DataPoint& p : c.points) cases >> p.x >> p.y;
        const auto found = optima.find(c.name);
        if (found == optima.end()) continue;
        LoadEstimateCase(c, *ws);
        if (!only.empty()) {
            if (only.find(" " + c.name + " ") != std::string::npos) Show(c, *ws, found->second);
            continue;
        }
        StartEstimator estimator;
        const GaussParams estimate = estimator.Estimate(ws->m_points.data(), ws->m_pointCount);
        const GaussParams starts[4] = {estimate, {1.0, 1.0, 0.0, 0.0}, c.truth, found->second};
        Tally& tally = tallies[c.category];
        for (Tally* t : {&tally, &total}) {
            ++t->cases;
            t->stationary += estimator.Termination() == FitTermination::Converged;
        }
        for (int k = 0; k < 4; ++k) {
            const bool reached = ReachesOptimum(*ws, starts[k], found->second, own);
            tally.reached[k] += reached;
            total.reached[k] += reached;
            if (k != 0 || reached) continue;
            const bool lower = EndsLower(*ws, starts[0], found->second);
            tally.lower += lower;
            total.lower += lower;
            if (list) std::printf("missed %s%s\n", c.name.c_str(), lower ? " lower" : "");
        }
    }
    if (!only.empty()) return 0;
    if (total.cases == 0) return 1;
    auto row = [](const std::string& name, const Tally& t) {
        auto share = [&t](int count) { return 100.0 * count / t.cases; };
        std::printf("%-10s %6d %9.1f %9.1f %9.1f %9.1f %9.1f %10.1f\n", name.c_str(), t.cases,
                    share(t.reached[0]), share(t.reached[1]), share(t.reached[2]), share(t.lower),
                    share(t.reached[3]), share(t.stationary));
    };
    std::printf("%-10s %6s %9s %9s %9s %9s %9s %10s\n", "category", "cases", "estimate", "1,1,0,0",
                "true", "lower", "optimum", "stationary");
    for (const std::string& category : EstimateCategories()) {
        if (tallies.count(category)) row(category, tallies[category]);
    }
    row("all", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dump" && (argc == 3 || argc == 4)) {
        return Dump(std::atoi(argv[2]), argc == 4 ? std::atoi(argv[3]) : 0);
    }
    if (mode == "measure" && argc >= 4 && argc <= 6) {
        bool list = false, own = false;
        for (int i = 4; i < argc; ++i) {
            list = list || std::string(argv[i]) == "--list";
            own = own || std::string(argv[i]) == "--own";
        }
        return Measure(argv[2], argv[3], list, own);
    }
    if (mode == "starts" && argc == 3) return Starts(argv[2]);
    if (mode == "cases" && argc >= 3) return DumpNamed(argc - 2, argv + 2);
    if (mode == "file" && argc == 6) {
        GaussParams start{};
        if (std::sscanf(argv[5], "%lf,%lf,%lf,%lf", &start[0], &start[1], &start[2], &start[3]) !=
            4) {
            return 2;
        }
        return DumpFile(argv[2], argv[3], std::atoi(argv[4]), start);
    }
    if (mode == "show" && argc >= 5) {
        std::string only = " ";
        for (int i = 4; i < argc; ++i) only += std::string(argv[i]) + " ";
        return Measure(argv[2], argv[3], false, false, only);
    }
    std::fprintf(stderr,
                 "usage: estimate_measure dump PER_CATEGORY [FIRST_INDEX]\n"
                 "       estimate_measure measure CASES OPTIMA [--list] [--own]\n"
                 "       estimate_measure show CASES OPTIMA NAME...\n"
                 "       estimate_measure starts CASES\n"
                 "       estimate_measure cases NAME...\n"
                 "       estimate_measure file pairs|samples PATH BINS A,B,C,D\n");
    return 2;
}
