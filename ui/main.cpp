// The kurvalin program: the Qt application around CKurvalinApp.
#include "Kurvalin.h"
#include "VersionInfo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                            .arg(VersionInfo::kMajor)
                                            .arg(VersionInfo::kMinor)
                                            .arg(VersionInfo::kPatch)
                                            .arg(VersionInfo::kBuild));
    CKurvalinApp theApp;
    theApp.InitInstance();
    return 0;
}
