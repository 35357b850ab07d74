// kurvalin-make-examples: writes the two example data files of Kurvalin.
//
//   samples.txt  raw samples, one per line: 3000 values from a normal distribution
//                (mean 12, standard deviation 2) followed by 1000 values uniform in
//                [0, 25), printed with "%.6f".
//   pairs.txt    100 counted pairs "x y": x = 0.1*i (i = 0 .. 99),
//                y = 50*exp(-(x-4)^2/(2*0.8^2)) + 5 plus normal noise (sd 0.5).
//
// The random numbers come from std::mt19937_64 with the fixed seed kSeed; the C++
// standard fixes that engine's output. The conversion to [0, 1) and the normal values
// (Box-Muller) are written out here, because the standard library's distributions may
// differ between implementations. Lines end in LF.
//
// Usage: kurvalin-make-examples DIR   (writes DIR/samples.txt and DIR/pairs.txt)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr std::uint64_t kSeed = 20240917;
constexpr double kPi = 3.14159265358979323846;

class Random {
public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}

    // Uniform in [0, 1): the top 53 bits of one engine output.
    double Uniform() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }

    // Standard normal by the Box-Muller transform; each pair of uniforms gives two.
    double Normal()
    {
        if (m_haveSpare) {
            m_haveSpare = false;
            return m_spare;
        }
        const double u1 = 1.0 - Uniform();  // in (0, 1]: the logarithm is finite
        const double u2 = Uniform();
        const double radius = std::sqrt(-2.0 * std::log(u1));
        const double angle = 2.0 * kPi * u2;
        m_spare = radius * std::sin(angle);
        m_haveSpare = true;
        return radius * std::cos(angle);
    }

private:
    std::mt19937_64 m_engine;
    double m_spare = 0.0;
    bool m_haveSpare = false;
};

std::string SamplesText(Random& random)
{
    std::string text;
    char line[64];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(line, sizeof line, "%.6f\n", 12.0 + 2.0 * random.Normal());
        text += line;
    }
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(line, sizeof line, "%.6f\n", 25.0 * random.Uniform());
        text += line;
    }
    return text;
}

std::string PairsText(Random& random)
{
    std::string text;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        const double t = x - 4.0;
        const double y = 50.0 * std::exp(-t * t / (2.0 * 0.8 * 0.8)) + 5.0 + 0.5 * random.Normal();
        std::snprintf(line, sizeof line, "%.1f %.6f\n", x, y);
        text += line;
    }
    return text;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "使い方: kurvalin-make-examples 出力フォルダ\n");
        return 2;
    }
    const std::string folder = argv[1];
    Random random(kSeed);
    // Samples first, then pairs, from the one stream of random numbers.
    const std::string files[2][2] = {
        {folder + "/samples.txt", SamplesText(random)},
        {folder + "/pairs.txt", PairsText(random)},
    };
    for (const auto& file : files) {
        if (!WriteText(file[0], file[1])) {
            std::fprintf(stderr, "kurvalin-make-examples: ファイルに書き込めませんでした: %s\n",
                         file[0].c_str());
            return 1;
        }
        std::printf("%s\n", file[0].c_str());
    }
    return 0;
}
