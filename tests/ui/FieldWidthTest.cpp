// The edit fields show their longest values whole, also while they have the focus (when
// the cursor takes its room beside the text).
#include "KurvalinDlg.h"

#include "Resource.h"

#include "../FakeShell.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

struct FieldCase {
    const char* name;
    int id;
    const char* longest;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class LongestValue : public testing::TestWithParam<FieldCase> {};

// With the cursor at either end of the text, the cursor stays inside the field: the text
// did not scroll, so all of it shows.
TEST_P(LongestValue, ShowsWholeWhileFocused)
{
    InitResources();
    FakeShell shell;
    CKurvalinDlg dlg(shell);
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(GetParam().id));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(GetParam().longest));
    edit->setFocus();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_TRUE(edit->hasFocus());
    const QRect inside = edit->rect();
    edit->end(false);
    QTest::qWait(1);
    const QRect atEnd = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    edit->home(false);
    const QRect atStart = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The cursor's rectangle is centred on the cursor.
    EXPECT_GT(atStart.center().x(), inside.left());
    EXPECT_LT(atEnd.center().x(), inside.right());
    EXPECT_GE(atEnd.center().x() - atStart.center().x(),
              edit->fontMetrics().horizontalAdvance(edit->text()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Fields, LongestValue,
                         testing::Values(FieldCase{"IterationLimit", IDC_ITER_LIMIT, "4000"},
                                         FieldCase{"PointSize", IDC_POINT_SIZE, "300"},
                                         FieldCase{"CurveWidth", IDC_CURVE_WIDTH, "300"}),
                         [](const testing::TestParamInfo<FieldCase>& info) {
                             return info.param.name;
                         });

}  // namespace
