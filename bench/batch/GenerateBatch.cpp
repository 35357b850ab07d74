// Writes a set of data files for the batch benchmark: COUNT files of one peak each, and
// list.txt naming them one a line.
//
//   kurvalin_batch_generate FOLDER COUNT pairs|samples [SEED]
//
// pairs: 2000 "x y" lines, x = 0, 0.05, … 99.95, y = a·exp(−(x−c)²/(2b²)) + d plus
// normal noise of 2 % of a, with a in [20, 200), b in [2, 8), c in [30, 70), d in
// [0, 10). samples: 10000 values, nine in ten normal (mean in [50, 150), sd in [5, 15)),
// one in ten uniform over the mean ± 6 sd, printed "%.6f". Each file's numbers come from
// its own std::mt19937_64 seeded with SEED + its number and a hand-written Box–Muller
// transform, so a set is the same on every machine.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Source {
    explicit Source(unsigned long long seed) : random(seed) {}
    double Uniform() { return (random() >> 11) * (1.0 / 9007199254740992.0); }
    double Normal()
    {
        double u1 = 0.0;
        while (u1 <= 0.0) u1 = Uniform();
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    std::mt19937_64 random;
};

std::string Pairs(Source& s)
{
    const double a = 20 + 180 * s.Uniform(), b = 2 + 6 * s.Uniform();
    const double c = 30 + 40 * s.Uniform(), d = 10 * s.Uniform();
    std::string text;
    char line[64];
    for (int i = 0; i < 2000; ++i) {
        const double x = 0.05 * i;
        const double y = a * std::exp(-(x - c) * (x - c) / (2 * b * b)) + d + 0.02 * a * s.Normal();
        text.append(
            line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.4f %.6g\n", x, y)));
    }
    return text;
}

std::string Samples(Source& s)
{
    const double mean = 50 + 100 * s.Uniform(), sd = 5 + 10 * s.Uniform();
    std::string text;
    char line[64];
    for (int i = 0; i < 10000; ++i) {
        const double v = i % 10 == 9 ? mean + sd * (12 * s.Uniform() - 6) : mean + sd * s.Normal();
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.6f\n", v)));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT pairs|samples [SEED]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::string layout = argv[3];
    const unsigned long long seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 20261216;
    if (count < 0 || (layout != "pairs" && layout != "samples")) return 2;

    std::FILE* list = std::fopen((folder + "/list.txt").c_str(), "w");
    if (list == nullptr) return 2;
    for (long k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%06ld.txt", k);
        const std::string path = folder + "/" + name;
        Source source(seed + static_cast<unsigned long long>(k));
        const std::string text = layout == "pairs" ? Pairs(source) : Samples(source);
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
        }
        std::fprintf(list, "%s\n", path.c_str());
    }
    return std::fclose(list) == 0 ? 0 : 2;
}
