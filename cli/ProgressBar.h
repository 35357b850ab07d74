// The progress bar of a batch on standard error: files done of the total, the rate and
// the time left, redrawn in place on one line of a terminal.
//
// ProgressBarText is the line itself, a pure function of the counts and the time. The
// total is unknown while a list from a pipe is still being read, or when more files are
// done than it says (a list that grew): then the bar shows the files done and the rate,
// and no share or time left. ProgressBar draws the line
// at most ten times a second, and only when it is enabled (kurvalin-fit enables it when
// standard error is a terminal and --no-progress is not given); Clear takes the line
// away so that a message can be printed, and the next Update draws it again.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

// "[#####.....]  50%  500/1000 ファイル  250.0 ファイル/秒  残り 0:00:02", or without a total
// "1234 ファイル  250.0 ファイル/秒". The bar is 20 characters wide.
std::string ProgressBarText(long long done, std::optional<long long> total, double seconds);

class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool enabled);

    // Draws the counts if the last drawing is a tenth of a second old, or `force`.
    void Update(long long done, std::optional<long long> total, bool force = false);
    // Takes the line away (nothing when nothing is drawn).
    void Clear();
    // Draws the final counts and ends the line.
    void Finish(long long done, std::optional<long long> total);

private:
    std::FILE* m_out;
    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDrawn;
};
