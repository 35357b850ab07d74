// The kurvalin program: the Qt application around CKurvalinApp.
#include "Kurvalin.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                            .arg(VersionInfo::kMajor)
                                            .arg(VersionInfo::kMinor)
                                            .arg(VersionInfo::kPatch)
                                            .arg(VersionInfo::kBuild));
    // Every text is Japanese, Qt's own dialogs (the file dialogs) included.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(&qtTexts);
    }
    CKurvalinApp theApp;
    theApp.InitInstance();
    return 0;
}
