// The kurvalin program: the Qt application around CKurvalinApp.
#include "Kurvalin.h"
#include "StartupOptions.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The images sit in a static library, so they are registered here, before the window loads its
    // icon or its formula picture.
    Q_INIT_RESOURCE(resources);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                            .arg(VersionInfo::kMajor)
                                            .arg(VersionInfo::kMinor)
                                            .arg(VersionInfo::kPatch)
                                            .arg(VersionInfo::kBuild));
    // Every text is Japanese, Qt's own dialogs (the file dialogs) included.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The translator is kept on main's stack so that it lives as long as the application. When
    // Qt's Japanese texts are not found, Qt's dialogs stay untranslated.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(&qtTexts);
    }
    QString error;
    const std::optional<StartupOptions> options = ParseStartupOptions(app.arguments(), error);
    if (!options) {
        std::fprintf(stderr, "kurvalin: %s\n使い方: kurvalin [--layout samples|pairs] [ファイル]\n",
                     error.toLocal8Bit().constData());
        // A bad command line prints the error and the usage, then ends with status 2 before any
        // window is made.
        return 2;
    }
    CKurvalinApp theApp;
    // The application is handed the parsed file and layout.
    theApp.InitInstance(*options);
    return 0;
}
