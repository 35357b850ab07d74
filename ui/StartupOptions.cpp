/*
 * Turns the program's arguments into an optional file and layout. It refuses, with a Japanese
 * message in `error` and no options, in four cases: a malformed command line, a layout other than
 * samples or pairs, more than one file, or a layout without a file.
 */
#include "StartupOptions.h"

#include "FitWorkspace.h"

#include <QCommandLineParser>
#include <QFileInfo>

std::optional<StartupOptions> ParseStartupOptions(const QStringList& arguments, QString& error)
{
    QCommandLineParser parser;
    // A single dash takes a whole word, so `-layout pairs` is read as `--layout pairs`.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption layout(QStringLiteral("layout"),
                                    QStringLiteral("データファイルの形式: samples か pairs"),
                                    QStringLiteral("samples|pairs"));
    parser.addOption(layout);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("開くデータファイル"));
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    StartupOptions options;
    if (parser.isSet(layout)) {
        const QString value = parser.value(layout);
        if (value == QStringLiteral("samples")) {
            options.layout = kFormatSamples;
        } else if (value == QStringLiteral("pairs")) {
            options.layout = kFormatPairs;
        } else {
            error =
                QStringLiteral("--layout には samples か pairs を指定してください: %1").arg(value);
            return std::nullopt;
        }
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        error = QStringLiteral("開けるファイルは 1 つです。");
        return std::nullopt;
    }
    // A relative name is made absolute against the working directory as it is at parse time.
    if (files.size() == 1) options.file = QFileInfo(files.front()).absoluteFilePath().toStdString();
    // Checked once the files are known, so `--layout pairs` given alone is refused.
    if (options.layout && !options.file) {
        error = QStringLiteral("--layout はファイルと一緒に指定してください。");
        return std::nullopt;
    }
    return options;
}
