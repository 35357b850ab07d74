#include "ProgressBar.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kBarWidth = 20;

std::string Duration(double seconds)
{
    const long long whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace

std::string ProgressBarText(long long done, std::optional<long long> total, double seconds)
{
    // The rate needs some time to mean anything; before that, none is shown.
    const bool timed = seconds >= 0.05 && done > 0;
    const double rate = timed ? static_cast<double>(done) / seconds : 0.0;
    // The decimal point is a point whatever the locale.
    std::string rateText;
    if (timed) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, rate,
                                       std::chars_format::fixed, 1);
        rateText = "  " + std::string(digits, end.ptr) + " ファイル/秒";
    }

    // More done than the total says (a list that grew while it was read): the total is
    // not known after all.
    if (!total || done > *total) return std::to_string(done) + " ファイル" + rateText;
    const long long all = *total;
    const double share = all > 0 ? static_cast<double>(done) / static_cast<double>(all) : 1.0;
    const int filled = static_cast<int>(share * kBarWidth);
    std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100.0));
    text += std::string(percent) + "  " + std::to_string(done) + "/" + std::to_string(all) +
            " ファイル" + rateText;
    if (timed && done < all) text += "  残り " + Duration(static_cast<double>(all - done) / rate);
    if (done >= all) text += "  経過 " + Duration(seconds);
    return text;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled)
    : m_out(out), m_enabled(enabled), m_start(std::chrono::steady_clock::now())
{
}

void ProgressBar::Update(long long done, std::optional<long long> total, bool force)
{
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_drawn && !force && now - m_lastDrawn < std::chrono::milliseconds(100)) return;
    m_lastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // Back to the start of the line, the text, and the rest of the old line erased.
    const std::string line = "\r" + ProgressBarText(done, total, seconds) + "\033[K";
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressBar::Clear()
{
    if (!m_enabled || !m_drawn) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_drawn = false;
}

void ProgressBar::Finish(long long done, std::optional<long long> total)
{
    if (!m_enabled) return;
    Update(done, total, true);
    std::fputs("\n", m_out);
    std::fflush(m_out);
    m_drawn = false;
}
