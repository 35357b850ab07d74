// kurvalin-dialog-grabs: draws each of the program's dialogs, built from their templates,
// into PNG files, so that their texts and layout can be looked at without a display
// (QT_QPA_PLATFORM=offscreen).
//
//   kurvalin-dialog-grabs OUTPUT_FOLDER   writes main.png, version.png, file-format.png and
//                                         fit-details.png (a fit of the example pairs)

#include "DataFileReader.h"
#include "FitDetailsDlg.h"
#include "KurvalinDlg.h"
#include "QtShell.h"
#include "SolveFit.h"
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

    // The details of the example pairs fitted from the data, as after the menu's start.
    FitWorkspace& ws = main.workspace();
    ws.m_fileFormat = kFormatPairs;
    if (ReadPairFile(ws, KURVALIN_EXAMPLES_DIR "/pairs.txt").ok()) {
        ws.m_fileName = "pairs.txt";
        FitScratch scratch;
        RunRecord record;
        record.file = ws.m_fileName;
        record.layout = kFormatPairs;
        RecordFit(record,
                  SolveFit(ws, FitRequest{FitMethod::LeastSquares, true}, nullptr, scratch));
        CFitDetailsDlg details(shell, record, &main);
        details.Create();
        ok = details.grab().save(out.filePath("fit-details.png")) && ok;
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
