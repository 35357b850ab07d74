/*
 * Checks the dialog templates, version constants and bundled pictures against fixed expectations,
 * without building any window. Controls are looked up by id through ById and IndexOf, which search
 * a template's control list in order, so template order itself is part of what is tested. The
 * picture tests load images through the Qt resource system, which InitResources registers once for
 * the suite before any of them runs.
 */
#include "DialogTemplates.h"
#include "Resource.h"
#include "Strings.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Q_INIT_RESOURCE declares the initializer in the namespace it is used in, so this stays
// outside the anonymous one.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Throws when the id is missing; gtest reports the exception as a failure of the calling test.
const ControlTemplate& ById(const DialogTemplate& t, int id)
{
    const auto it = std::find_if(t.controls.begin(), t.controls.end(),
                                 [id](const ControlTemplate& c) { return c.id == id; });
    if (it == t.controls.end()) throw std::runtime_error("no control " + std::to_string(id));
    return *it;
}

std::size_t IndexOf(const DialogTemplate& t, int id)
{
    // Pointer difference from the start of the control list, which holds only because data() gives
    // contiguous storage.
    return static_cast<std::size_t>(&ById(t, id) - t.controls.data());
}

bool HasText(const DialogTemplate& t, ControlKind kind, const std::string& text)
{
    return std::any_of(t.controls.begin(), t.controls.end(),
                       [&](const ControlTemplate& c) { return c.kind == kind && c.text == text; });
}

std::vector<const DialogTemplate*> AllTemplates()
{
    // The three templates checked by the loops over every template.
    return {&MainTemplate(), &VersionTemplate(), &FileFormatTemplate()};
}

// ---------------------------------------------------------------- the texts

TEST(DialogTextsTest, ButtonsSpacedWithAnAsciiBlank)
{
    // The blank is written as \x20 so that a plain ASCII space, not a full-width one, is required
    // between the two characters.
    EXPECT_EQ(ById(MainTemplate(), IDC_OPEN).text, "開\x20く");
    EXPECT_EQ(ById(MainTemplate(), IDC_APPLY_BINS).text, "適\x20用");
    EXPECT_EQ(ById(MainTemplate(), IDC_APPLY_AXES).text, "適\x20用");
}

TEST(DialogTextsTest, CancelIsHalfWidthKatakana)
{
    // Compared code point by code point, so the full-width forms of the same characters do not
    // pass.
    EXPECT_EQ(ById(FileFormatTemplate(), IDCANCEL).text, "\uFF77\uFF6C\uFF9D\uFF7E\uFF99");
}

TEST(DialogTextsTest, VersionCaptionHasNoBlankButTheMenuEntryHas)
{
    const std::string version = "\uFF8A\uFF9E\uFF70\uFF7C\uFF9E\uFF6E\uFF9D情報";
    // The caption joins the program name and its suffix directly, while the menu text puts a blank
    // between them and adds the (&A) accelerator and an ellipsis.
    EXPECT_EQ(VersionTemplate().caption, "Kurvalinの" + version);
    EXPECT_EQ(std::string(kVersionMenuText), "Kurvalin の" + version + "(&A)...");
}

TEST(DialogTextsTest, ChooserUsesFullWidthParenthesesEllipsisAndStars)
{
    const DialogTemplate& t = FileFormatTemplate();
    EXPECT_EQ(ById(t, IDC_FORMAT_PAIRS).text, "\uFF08x, y\uFF09データ\u2026カウントしてあるもの");
    EXPECT_EQ(ById(t, IDC_FORMAT_SAMPLES).text, "y データ\u2026まだカウントしていないもの");
    EXPECT_TRUE(HasText(t, ControlKind::Label, "\u2605ファイル形式を指定してください\u2605"));
}

TEST(DialogTextsTest, LineAndPointLabelUsesKatakanaMiddleDot)
{
    EXPECT_TRUE(HasText(MainTemplate(), ControlKind::Label, "線\u30FB点の太さ"));
}

TEST(DialogTextsTest, EveryTemplateAsksForIpaPGothicAtNinePoints)
{
    for (const DialogTemplate* t : AllTemplates()) {
        // Each failure is labelled with the template id, so a single run reports every template
        // that differs.
        EXPECT_EQ(t->fontFamily, "IPAPGothic") << t->id;
        EXPECT_EQ(t->fontPointSize, 9) << t->id;
    }
}

// ---------------------------------------------------------------- the structure

TEST(DialogStructureTest, ControlCounts)
{
    // Fixed control counts, so an added or removed control fails here even when no other test
    // notices it.
    EXPECT_EQ(MainTemplate().controls.size(), 49u);
    EXPECT_EQ(VersionTemplate().controls.size(), 4u);
    EXPECT_EQ(FileFormatTemplate().controls.size(), 6u);
}

TEST(DialogStructureTest, IdsOtherThanStaticAreUniqueWithinATemplate)
{
    for (const DialogTemplate* t : AllTemplates()) {
        std::set<int> seen;
        for (const ControlTemplate& c : t->controls) {
            // IDC_STATIC is shared by many labels, so it is exempt from the uniqueness rule.
            if (c.id == IDC_STATIC) continue;
            // insert reports false in second when the id was already seen.
            EXPECT_TRUE(seen.insert(c.id).second) << "template " << t->id << ", id " << c.id;
        }
    }
}

TEST(DialogStructureTest, PairsRadioComesFirstButStandsBelowSamples)
{
    const DialogTemplate& t = FileFormatTemplate();
    EXPECT_LT(IndexOf(t, IDC_FORMAT_PAIRS), IndexOf(t, IDC_FORMAT_SAMPLES));
    // A larger y means lower on the dialog: the pairs radio is first in order but placed below the
    // samples radio.
    EXPECT_GT(ById(t, IDC_FORMAT_PAIRS).y, ById(t, IDC_FORMAT_SAMPLES).y);
}

TEST(DialogStructureTest, ChooserRadiosFormOneGroupWithoutTabStops)
{
    const DialogTemplate& t = FileFormatTemplate();
    for (int id : {IDC_FORMAT_PAIRS, IDC_FORMAT_SAMPLES}) {
        const ControlTemplate& radio = ById(t, id);
        EXPECT_EQ(radio.kind, ControlKind::RadioButton);
        // Neither radio may carry the group or tab-stop bits.
        EXPECT_EQ(radio.style & (kGroup | kTabStop), 0u) << id;
    }
    // The control after the two radios opens a new group, closing theirs.
    const std::size_t last = std::max(IndexOf(t, IDC_FORMAT_PAIRS), IndexOf(t, IDC_FORMAT_SAMPLES));
    // The radios must not be the last controls, or no following control could close their group.
    ASSERT_LT(last + 1, t.controls.size());
    EXPECT_NE(t.controls[last + 1].style & kGroup, 0u);
}

TEST(DialogStructureTest, OnlyTheFileNameAndBinCountAreDisabled)
{
    std::set<int> disabled;
    for (const ControlTemplate& c : MainTemplate().controls) {
        // Collects the id of every control whose style includes kDisabled.
        if (c.style & kDisabled) disabled.insert(c.id);
    }
    EXPECT_EQ(disabled, (std::set<int>{IDC_FILE_NAME, IDC_BIN_COUNT}));
    EXPECT_EQ(ById(MainTemplate(), IDC_FILE_NAME).kind, ControlKind::Edit);
    EXPECT_EQ(ById(MainTemplate(), IDC_BIN_COUNT).kind, ControlKind::Edit);
}

// kAutoBuddy makes the control just before an up-down its buddy.
TEST(DialogStructureTest, EveryUpDownFollowsItsBuddyEdit)
{
    int upDowns = 0;
    for (const DialogTemplate* t : AllTemplates()) {
        for (std::size_t i = 0; i < t->controls.size(); ++i) {
            if (t->controls[i].kind != ControlKind::UpDown) continue;
            ++upDowns;
            EXPECT_NE(t->controls[i].style & kAutoBuddy, 0u) << t->controls[i].id;
            // An up-down at index 0 would have no control before it to take as its buddy.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(t->controls[i - 1].kind, ControlKind::Edit) << t->controls[i].id;
        }
    }
    // Guards against the loop passing because no up-down exists at all.
    EXPECT_GT(upDowns, 0);
}

// ---------------------------------------------------------------- the version data

TEST(VersionInfoTest, AgreesWithTheProjectVersion)
{
    const std::string numbers = std::to_string(VersionInfo::kMajor) + "." +
                                std::to_string(VersionInfo::kMinor) + "." +
                                std::to_string(VersionInfo::kPatch) + "." +
                                std::to_string(VersionInfo::kBuild);
    EXPECT_EQ(numbers, KURVALIN_PROJECT_VERSION);
    const std::string text = std::to_string(VersionInfo::kMajor) + ", " +
                             std::to_string(VersionInfo::kMinor) + ", " +
                             std::to_string(VersionInfo::kPatch) + ", " +
                             std::to_string(VersionInfo::kBuild);
    EXPECT_EQ(std::string(VersionInfo::kFileVersion), text);
    EXPECT_EQ(std::string(VersionInfo::kProductVersion), text);
}

// ---------------------------------------------------------------- the pictures

class PictureTest : public ::testing::Test {
protected:
    // Runs once before the first picture test of the suite.
    static void SetUpTestSuite() { InitResources(); }
};

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kDarkBlue = qRgb(0, 0, 128);

// Forces the alpha byte to opaque so that comparisons with the qRgb constants, which are opaque,
// do not depend on the image's alpha.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// True for the outermost one-pixel frame.
bool OnBorder(const QImage& image, int x, int y)
{
    return x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
}

TEST_F(PictureTest, FormulaIsA24BitPng)
{
    QFile file(QString::fromUtf8(kFormulaPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 26 bytes reach through the 8-byte PNG signature and the IHDR chunk's length, type, width and
    // height to its bit-depth and colour-type bytes at offsets 24 and 25.
    const QByteArray head = file.read(26);
    ASSERT_EQ(head.size(), 26);
    EXPECT_TRUE(head.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(head[24], 8);  // bits per sample
    EXPECT_EQ(head[25], 2);  // colour type: RGB, no alpha, no palette
}

TEST_F(PictureTest, FormulaIsBlackOnWhiteInsideARedBorder)
{
    const QImage image(QString::fromUtf8(kFormulaPath));
    ASSERT_FALSE(image.isNull());
    // Asserted rather than expected, since the pixel loop below depends on these sizes.
    ASSERT_EQ(image.width(), 168);
    ASSERT_EQ(image.height(), 48);
    EXPECT_FALSE(image.hasAlphaChannel());

    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = At(image, x, y);
            if (OnBorder(image, x, y)) {
                ASSERT_EQ(c, kRed) << x << "," << y;
            } else {
                // Any grey from smoothing fails here; only pure white and pure black are allowed
                // inside the border.
                ASSERT_TRUE(c == kWhite || c == kBlack) << x << "," << y << ": " << std::hex << c;
                if (c == kBlack) ++black;
            }
        }
    }
    // A picture of plain white inside the border would otherwise pass.
    EXPECT_GT(black, 0);
}

TEST_F(PictureTest, FormulaInkKeepsClearOfTheBorder)
{
    const QImage image(QString::fromUtf8(kFormulaPath));
    ASSERT_EQ(image.size(), QSize(168, 48));
    // The ring one pixel inside the red border must be entirely white along all four sides.
    for (int x = 1; x < image.width() - 1; ++x) {
        EXPECT_EQ(At(image, x, 1), kWhite) << x;
        EXPECT_EQ(At(image, x, image.height() - 2), kWhite) << x;
    }
    for (int y = 1; y < image.height() - 1; ++y) {
        EXPECT_EQ(At(image, 1, y), kWhite) << y;
        EXPECT_EQ(At(image, image.width() - 2, y), kWhite) << y;
    }
}

// Checks one icon: its size, full opacity, colours limited to the VGA palette, a black border, and
// the use of both red and dark blue.
void CheckIcon(const char* path, int size)
{
    SCOPED_TRACE(path);
    const QImage image(QString::fromUtf8(path));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), size);
    ASSERT_EQ(image.height(), size);

    // The 16 colours of the VGA palette; nothing else may appear.
    const std::set<QRgb> vga = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    // Every colour seen, used afterwards to require red and dark blue.
    std::set<QRgb> used;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Alpha is read from the raw pixel, before At forces it opaque.
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
            const QRgb c = At(image, x, y);
            ASSERT_EQ(vga.count(c), 1u) << x << "," << y << ": " << std::hex << c;
            used.insert(c);
            if (OnBorder(image, x, y)) {
                EXPECT_EQ(c, kBlack) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(used.count(kRed), 1u);
    EXPECT_EQ(used.count(kDarkBlue), 1u);
    // White inside the frame: the upper corners stay clear of bars and curve.
    EXPECT_EQ(At(image, 1, 1), kWhite);
    // The upper-right pixel inside the frame must also be white.
    EXPECT_EQ(At(image, size - 2, 1), kWhite);
}

// The 32-pixel icon; the version box shows this one.
TEST_F(PictureTest, Icon32) { CheckIcon(kAppIcon32Path, 32); }

// The 16-pixel icon, under the same rules at the smaller size.
TEST_F(PictureTest, Icon16) { CheckIcon(kAppIcon16Path, 16); }

// The bars fall off symmetrically, and the curve across them with them: between the
// outermost bars the picture is its own mirror image.
TEST_F(PictureTest, IconBarsAndCurveAreSymmetric)
{
    for (const char* path : {kAppIcon16Path, kAppIcon32Path}) {
        SCOPED_TRACE(path);
        const QImage image(QString::fromUtf8(path));
        ASSERT_FALSE(image.isNull());
        // The leftmost and rightmost dark-blue columns inside the border bound the mirrored
        // region.
        int left = image.width(), right = -1;
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = 1; x < image.width() - 1; ++x) {
                if (At(image, x, y) != kDarkBlue) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_LT(left, right);
        for (int y = 1; y < image.height() - 1; ++y) {
            // Pairs columns from both ends inward; e.g. left 3 and right 12 compare 3 with 12, 4
            // with 11 and so on up to 7 with 8.
            for (int k = 0; left + k < right - k; ++k) {
                EXPECT_EQ(At(image, left + k, y), At(image, right - k, y))
                    << "row " << y << ", columns " << left + k << " and " << right - k;
            }
        }
    }
}

TEST_F(PictureTest, VersionBoxShowsTheLargeIcon)
{
    // The icon must be the version template's first control.
    const ControlTemplate& icon = VersionTemplate().controls.front();
    ASSERT_EQ(icon.kind, ControlKind::Icon);
    EXPECT_EQ(icon.text, kAppIcon32Path);
    EXPECT_EQ(QImage(QString::fromStdString(icon.text)).size(), QSize(32, 32));
}

}  // namespace
