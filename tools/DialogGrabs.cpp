// kurvalin-dialog-grabs: draws each of the program's three dialogs, built from their
// templates, into PNG files, so that their texts and layout can be looked at without a
// display (QT_QPA_PLATFORM=offscreen).
//
//   kurvalin-dialog-grabs OUTPUT_FOLDER   writes main.png, version.png, file-format.png

#include "KurvalinDlg.h"
#include "QtShell.h"
#include "VersionDlg.h"
#include "WizFiletype.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kurvalin-dialog-grabs OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QtShell shell;
    CKurvalinDlg main(shell);
    main.Create();
    CVersionDlg version(shell, &main);
    version.Create();
    CWizFiletype chooser(shell, &main);
    chooser.Create();
    bool ok = main.grab().save(out.filePath("main.png"));
    ok = version.grab().save(out.filePath("version.png")) && ok;
    ok = chooser.grab().save(out.filePath("file-format.png")) && ok;
    return ok ? 0 : 1;
}
