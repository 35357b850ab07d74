/*
 * Builds reference decimal texts for doubles. ExactDecimal expands a double's magnitude exactly in
 * base 10 through BigNumber. RoundTwice rounds those digits first to 17 with ties to even, then
 * half-up to the wanted count. ReferenceLe and ReferenceG then lay the digits out in the fixed
 * six-fraction-digit exponent form and the %g-like form. Values that are not finite get marker
 * texts instead, and zero is answered before any rounding.
 */
#include "ReferenceFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A natural number in base 10^9, least significant limb first.
class BigNumber {
public:
    explicit BigNumber(std::uint64_t v)
    {
        // A do-while, so that zero still gets one limb and Decimal's m_limbs.back() always exists.
        do {
            m_limbs.push_back(static_cast<std::uint32_t>(v % kBase));
            v /= kBase;
        } while (v != 0);
    }
    void MultiplyBy(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : m_limbs) {
            // A limb below 10^9 times a 32-bit factor plus the carry stays below 2^64.
            const std::uint64_t v = std::uint64_t(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(v % kBase);
            carry = v / kBase;
        }
        // What carry is left can exceed the base, so it may append several limbs.
        while (carry != 0) {
            m_limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    // The top limb is written unpadded and each lower limb is padded to nine digits: limbs {5, 1}
    // give "1000000005".
    std::string Decimal() const
    {
        std::string out = std::to_string(m_limbs.back());
        for (std::size_t k = m_limbs.size() - 1; k-- > 0;) {
            const std::string limb = std::to_string(m_limbs[k]);
            out += std::string(9 - limb.size(), '0') + limb;
        }
        return out;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint32_t> m_limbs;
};

// Significant digits and the power of ten of the first: value = d1.d2d3… × 10^exponent.
struct Rounded {
    std::string digits;
    int exponent;
};

// The exact value rounded to 17 digits, ties to even, then half-up to `count`.
Rounded RoundTwice(double magnitude, int count)
{
    std::string exact;
    int scale = 0;
    ExactDecimal(magnitude, exact, scale);
    // The exponent counts the digits after the first: 0.5 gives exact "5" with scale −1, so
    // exponent −1, that is 5 × 10^−1.
    Rounded r{exact, static_cast<int>(exact.size()) - 1 + scale};
    // Padding to 17 digits makes rest and r.digits[16] valid even for short expansions.
    if (r.digits.size() < 17) r.digits.append(17 - r.digits.size(), '0');

    // Truncates to keep digits and, when rounding up, carries through nines; all nines become "1"
    // and zeros with the exponent raised, keeping the length: "999" gives "100".
    auto roundAt = [&r](std::size_t keep, bool up) {
        r.digits.resize(keep);
        if (!up) return;
        std::size_t i = keep;
        while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
        if (i > 0) {
            ++r.digits[i - 1];
        } else {
            r.digits.insert(r.digits.begin(), '1');
            r.digits.pop_back();
            ++r.exponent;
        }
    };

    // To 17: above half rounds up, below down, exactly half to an even last digit.
    const std::string rest = r.digits.substr(17);
    // Above half means a leading 5 followed by any nonzero digit.
    const bool aboveHalf = !rest.empty() && rest[0] == '5' &&
                           rest.find_first_not_of('0', 1) != std::string::npos;
    const bool up = rest.empty()    ? false
                    : rest[0] > '5' ? true
                    : rest[0] < '5' ? false
                    : aboveHalf     ? true
                                    : (r.digits[16] - '0') % 2 == 1;
    roundAt(17, up);
    // Then half-up on the 17-digit string.
    if (count < 17) roundAt(count, r.digits[count] >= '5');
    return r;
}

std::string ExponentText(int exponent)
{
    // The exponent always has at least three digits: e+005, e-123.
    std::string out = exponent < 0 ? "e-" : "e+";
    const int e = exponent < 0 ? -exponent : exponent;
    const std::string digits = std::to_string(e);
    return out + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// The marker's text for a value that is not finite, its sign included.
std::string Marker(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The sign comes from the top bit, so NaNs keep theirs too.
    const std::string sign = (bits >> 63) ? "-" : "";
    if (std::isinf(value)) return sign + "1.#INF";
    if (bits == 0xFFF8000000000000u) return "-1.#IND";
    // Bit 51 is the top fraction bit; set, it selects the quiet text.
    const bool quiet = (bits >> 51) & 1;
    return sign + (quiet ? "1.#QNAN" : "1.#SNAN");
}

}  // namespace

void ExactDecimal(double value, std::string& digits, int& scale)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(std::fabs(value), &binaryExponent);
    // |value| = mantissa × 2^(binaryExponent − 53) with an integer mantissa below 2^53.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int power = binaryExponent - 53;
    BigNumber n(mantissa);
    scale = 0;
    // Factors of up to 2^30 and 5^13 at a time: each product of a limb stays in 64 bits.
    if (power >= 0) {
        for (; power >= 30; power -= 30) n.MultiplyBy(std::uint32_t(1) << 30);
        n.MultiplyBy(std::uint32_t(1) << power);
    } else {
        // m × 2^−k = m × 5^k × 10^−k.
        scale = power;
        for (; power <= -13; power += 13) n.MultiplyBy(1220703125);  // 5^13
        for (; power < 0; ++power) n.MultiplyBy(5);
    }
    digits = n.Decimal();
    // Trailing zeros are not significant.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
}

std::string ReferenceLe(double value)
{
    if (!std::isfinite(value)) {
        std::string marker = Marker(value);
        const std::size_t point = marker.find('.');
        // Pads the text after the point to six characters: "1.#INF" becomes "1.#INF00e+000".
        marker.append(6 - (marker.size() - point - 1), '0');
        return marker + "e+000";
    }
    if (value == 0.0) return "0.000000e+000";
    // Seven significant digits: one before the point, six after.
    const Rounded r = RoundTwice(value, 7);
    return (value < 0 ? "-" : "") + r.digits.substr(0, 1) + "." + r.digits.substr(1, 6) +
           ExponentText(r.exponent);
}

std::string ReferenceG(double value, int precision)
{
    const int p = precision < 1 ? 1 : precision > 17 ? 17 : precision;
    if (!std::isfinite(value)) return Marker(value);
    if (value == 0.0) return "0";
    const Rounded r = RoundTwice(value, p);
    const std::string sign = value < 0 ? "-" : "";
    const int x = r.exponent;
    auto strip = [](std::string fraction) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        return fraction.empty() ? std::string() : "." + fraction;
    };
    // As in %g, exponent form when the exponent is below −4 or at least the precision.
    if (x < -4 || x >= p) {
        return sign + r.digits.substr(0, 1) + strip(r.digits.substr(1)) + ExponentText(x);
    }
    // Leading zeros come after "0.": digits "123" with x = −3 give "0.00123".
    if (x < 0) return sign + "0" + strip(std::string(-x - 1, '0') + r.digits);
    // Digits "12345" with x = 2 give "123" and ".45"; trailing fraction zeros are stripped.
    return sign + r.digits.substr(0, x + 1) + strip(r.digits.substr(x + 1));
}
