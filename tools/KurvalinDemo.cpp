// kurvalin-demo: the real main window, driven as a user would: it opens a data file
// through a scripted shell, fits it from given initial values, and then either takes an
// X screenshot of itself with xwd (tools/screenshot.sh) or stays open for some seconds
// for a screen reader's look (tools/accessibility_check.sh). The shipped program has no
// such options.
//
//   kurvalin-demo LAYOUT DATAFILE A,B,C,D OUTPUT.xwd     (LAYOUT: samples | pairs)
//   kurvalin-demo LAYOUT DATAFILE A,B,C,D --hold SECONDS

#include "KurvalinDlg.h"
#include "QtShell.h"
#include "Resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>

namespace {

// The Qt shell, but the open dialog answers with the given file and the chooser with
// the given layout.
class DemoShell : public QtShell {
public:
    DemoShell(std::string path, bool pairs) : m_path(std::move(path)), m_pairs(pairs) {}

    std::optional<std::string> GetOpenFileName(QWidget*) override { return m_path; }

    int DoModal(CDialog& dialog) override
    {
        dialog.Create();
        if (m_pairs) {
            qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDC_FORMAT_PAIRS))->click();
        }
        qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK))->click();
        return dialog.result();
    }

private:
    std::string m_path;
    bool m_pairs;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    const QStringList args = app.arguments();
    const bool hold = args.size() == 6 && args[4] == "--hold";
    if (args.size() != 5 && !hold) {
        std::fprintf(stderr,
                     "usage: kurvalin-demo samples|pairs DATAFILE A,B,C,D "
                     "OUTPUT.xwd | --hold SECONDS\n");
        return 2;
    }
    const QStringList init = args[3].split(',');
    if (init.size() != 4) return 2;

    DemoShell shell(args[2].toStdString(), args[1] == "pairs");
    CKurvalinDlg dlg(shell);
    int status = 1;
    QTimer::singleShot(300, &dlg, [&] {
        dlg.OnOpen();
        const int fields[] = {IDC_INIT_A, IDC_INIT_B, IDC_INIT_C, IDC_INIT_D};
        for (int k = 0; k < 4; ++k) {
            qobject_cast<QLineEdit*>(dlg.GetDlgItem(fields[k]))->setText(init[k]);
        }
        dlg.OnCalc();
        if (hold) {
            status = 0;
            QTimer::singleShot(args[5].toInt() * 1000, &dlg, [&] { dlg.EndDialog(IDCANCEL); });
            return;
        }
        QTimer::singleShot(500, &dlg, [&] {
            status = QProcess::execute(
                "xwd", {"-silent", "-id", QString::number(dlg.winId()), "-out", args[4]});
            dlg.EndDialog(IDCANCEL);
        });
    });
    dlg.Create();
    dlg.exec();
    return status == 0 ? 0 : 1;
}
