// The window's command line: `kurvalin [--layout samples|pairs] [FILE]`. A file named
// there is opened as the open button opens it after its dialog; --layout answers the
// file-format chooser in advance.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

struct StartupOptions {
    std::optional<std::string> file;  // absolute path
    std::optional<int> layout;        // kFormatSamples or kFormatPairs
};

// The options of `arguments` (the program's name first), or nothing with the Japanese
// text of what is wrong in `error`.
std::optional<StartupOptions> ParseStartupOptions(const QStringList& arguments, QString& error);
