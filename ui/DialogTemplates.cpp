/*
 * Builds the four dialog templates as plain data. Each builder in the anonymous namespace fills a
 * DialogTemplate with an id, caption, font, size, window style and control list, and a public
 * accessor hands out one function-local static copy of it. The main, version and format templates
 * list their controls literally. The fit-details template generates its table of labels in loops,
 * and gives each value label an id computed from a base id plus its row (for correlations, four
 * times the row plus the column), so the dialog code can reach any cell by arithmetic.
 */
#include "DialogTemplates.h"

#include "Resource.h"
#include "Strings.h"

namespace {

// All four builders set this family and size, so changing either one resizes every dialog, because
// all positions are measured in this font's dialog units.
constexpr const char* kFontFamily = "IPAPGothic";
constexpr int kFontPointSize = 9;

// The styles of each kind of control as the templates use them.
constexpr unsigned kEditStyle = kBorder | kTabStop | kRightAlign | kAutoHScroll;
// Given alike to all seven push buttons of the main template, not only to the close button.
constexpr unsigned kMainButtonStyle = kDefPushButton | kTabStop;
// Check boxes get a tab stop and nothing else, so they do not start a group.
constexpr unsigned kCheckStyle = kTabStop;
// No thousands separator: the buddy shows the position as plain digits.
constexpr unsigned kSpinStyle = kSetBuddyInt | kAlignRight | kAutoBuddy | kArrowKeys;
// The bin slider draws no tick marks but can be reached with Tab.
constexpr unsigned kSliderStyle = kNoTicks | kTabStop;
// Labels carry the group flag but no tab stop, so Tab passes over them.
constexpr unsigned kLabelStyle = kGroup;

using K = ControlKind;

// The main window is 343 × 311 units.
DialogTemplate BuildMain()
{
    DialogTemplate t;
    t.id = IDD_MAIN;
    t.caption = "Kurvalin";
    t.fontFamily = kFontFamily;
    t.fontPointSize = kFontPointSize;
    t.width = 343;
    t.height = 311;
    // Only the main template has kAppWindow; the other three get just the system menu.
    t.style = kSystemMenu | kAppWindow;
    // Controls marked IDC_STATIC share that id and cannot be looked up one by one; every other
    // control here has an id of its own. The file name and bin count edits carry kDisabled, so
    // they show a value but cannot be typed into. Each of the three UpDown controls sits directly
    // right of an edit, which kAutoBuddy pairs it with.
    t.controls = {
        {IDOK, K::PushButton, "終了", 293, 7, 43, 14, kMainButtonStyle},
        {IDC_GRAPH, K::EtchedFrame, "", 7, 7, 211, 214, kSunken},
        {IDC_FORMULA, K::Bitmap, "", 227, 81, 14, 15, kNoStyle},
        {IDC_INIT_A, K::Edit, "", 243, 132, 36, 16, kEditStyle},
        {IDC_INIT_B, K::Edit, "", 243, 155, 36, 16, kEditStyle},
        {IDC_INIT_C, K::Edit, "", 242, 180, 37, 16, kEditStyle},
        {IDC_INIT_D, K::Edit, "", 242, 205, 37, 16, kEditStyle},
        {IDC_STATIC, K::Label, "a=", 231, 137, 8, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "b=", 232, 158, 8, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "c=", 232, 184, 8, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "d=", 232, 209, 8, 8, kLabelStyle},
        {IDC_RESULT, K::Label, "", 214, 252, 122, 52, kSunken | kGroup},
        {IDC_STATIC, K::GroupBox, "初期値", 225, 115, 63, 122, kNoStyle},
        {IDC_SHOW_DATA, K::CheckBox, "データを表示", 14, 259, 52, 9, kCheckStyle},
        {IDC_POINT_SIZE, K::Edit, "", 79, 255, 26, 14, kEditStyle},
        {IDC_POINT_SIZE_SPIN, K::UpDown, "Spin1", 104, 255, 6, 14, kSpinStyle},
        {IDC_SHOW_CURVE, K::CheckBox, "計算結果を表示", 14, 277, 63, 10, kCheckStyle},
        {IDC_CURVE_WIDTH, K::Edit, "", 79, 275, 26, 14, kEditStyle},
        {IDC_CURVE_WIDTH_SPIN, K::UpDown, "Spin1", 104, 275, 6, 14, kSpinStyle},
        {IDC_X_MIN, K::Edit, "", 125, 255, 37, 13, kEditStyle},
        {IDC_X_MAX, K::Edit, "", 166, 255, 37, 14, kEditStyle},
        {IDC_Y_MIN, K::Edit, "", 125, 272, 37, 13, kEditStyle},
        {IDC_Y_MAX, K::Edit, "", 166, 272, 37, 14, kEditStyle},
        {IDC_STATIC, K::Label, "X軸", 111, 257, 12, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "Y軸", 111, 274, 12, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "最小値", 134, 243, 22, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "最大値", 172, 243, 22, 8, kLabelStyle},
        // The dot is U+30FB, the katakana middle dot.
        {IDC_STATIC, K::Label, "線\u30FB点の太さ", 79, 241, 37, 8, kLabelStyle},
        {IDC_STATIC, K::GroupBox, "グラフのプロパティー", 7, 225, 202, 79, kNoStyle},
        {IDC_STATIC, K::Label, "計算結果", 229, 241, 28, 8, kLabelStyle},
        {IDC_HELP_BUTTON, K::PushButton, "ヘルプ", 293, 189, 43, 14, kMainButtonStyle},
        // "開 く" and "適 用" are spaced with an ASCII blank.
        {IDC_OPEN, K::PushButton, "開 く", 244, 7, 43, 14, kMainButtonStyle},
        {IDC_FILE_NAME, K::Edit, "", 261, 25, 75, 13, kEditStyle | kDisabled},
        {IDC_CALC, K::PushButton, "計算開始", 293, 205, 43, 14, kMainButtonStyle},
        {IDC_SAVE, K::PushButton, "保存", 293, 221, 43, 14, kMainButtonStyle},
        {IDC_STATIC, K::Label, "ファイル名", 224, 28, 31, 8, kLabelStyle},
        {IDC_BIN_SLIDER, K::TrackBar, "Slider1", 226, 42, 86, 16, kSliderStyle},
        {IDC_APPLY_BINS, K::PushButton, "適 用", 293, 60, 43, 14, kMainButtonStyle},
        {IDC_BIN_COUNT, K::Edit, "", 232, 61, 30, 13, kEditStyle | kDisabled},
        {IDC_STATIC, K::Label, "分割", 267, 63, 15, 8, kLabelStyle},
        {IDC_APPLY_AXES, K::PushButton, "適 用", 14, 237, 43, 14, kMainButtonStyle},
        {IDC_ITER_LIMIT, K::Edit, "", 297, 137, 27, 16, kEditStyle},
        {IDC_ITER_LIMIT_SPIN, K::UpDown, "Spin1", 319, 139, 9, 14, kSpinStyle},
        {IDC_CONV_PERCENT, K::Edit, "", 297, 166, 27, 16, kEditStyle},
        {IDC_STATIC, K::Label, "計算限界", 297, 127, 28, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "収束条件", 297, 157, 28, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "回", 325, 143, 8, 8, kLabelStyle},
        {IDC_STATIC, K::Label, "%", 328, 171, 8, 8, kLabelStyle},
        {IDC_STATIC, K::GroupBox, "計算条件", 292, 116, 44, 70, kNoStyle},
    };
    return t;
}

// The version box is 235 × 55 units. The icon control takes kAppIcon32Path as its text, so the
// picture is found through the path rather than a resource id.
DialogTemplate BuildVersion()
{
    DialogTemplate t;
    t.id = IDD_VERSION;
    // No blank before "の" here, unlike the system menu's entry.
    t.caption = "Kurvalinのﾊﾞｰｼﾞｮﾝ情報";
    t.fontFamily = kFontFamily;
    t.fontPointSize = kFontPointSize;
    t.width = 235;
    t.height = 55;
    t.style = kSystemMenu;
    // kNoPrefix on the version label makes an ampersand in it show as itself; the OK button also
    // starts a group, so the icon and labels before it form their own.
    t.controls = {
        {IDC_STATIC, K::Icon, kAppIcon32Path, 11, 17, 20, 20, kNoStyle},
        {IDC_STATIC, K::Label, "Kurvalin Version 1.0", 40, 10, 119, 8, kNoPrefix | kGroup},
        {IDOK, K::PushButton, "OK", 178, 7, 50, 14, kDefPushButton | kGroup | kTabStop},
        {IDC_STATIC, K::Label, "May 8. 2000", 39, 40, 36, 8, kLabelStyle},
    };
    return t;
}

// Chooser of the file layout. The template checks neither radio button. OK stands right of Cancel
// (x 71 against 21) on the same row (y 72), and closing with either id gives the dialog's result.
DialogTemplate BuildFileFormat()
{
    DialogTemplate t;
    t.id = IDD_FILE_FORMAT;
    t.caption = "開くファイルの形式";
    t.fontFamily = kFontFamily;
    t.fontPointSize = kFontPointSize;
    t.width = 141;
    t.height = 93;
    t.style = kSystemMenu;
    // The two radio buttons have neither a tab stop nor a group start: they form one
    // group, opened by nothing before them. The pairs button comes first in the template
    // but stands below the samples button.
    t.controls = {
        {IDOK, K::PushButton, "OK", 71, 72, 50, 14, kDefPushButton | kTabStop},
        {IDCANCEL, K::PushButton, "ｷｬﾝｾﾙ", 21, 72, 50, 14, kTabStop},
        {IDC_FORMAT_PAIRS, K::RadioButton, "\uFF08x, y\uFF09データ\u2026カウントしてあるもの", 7,
         41, 117, 10, kNoStyle},
        {IDC_FORMAT_SAMPLES, K::RadioButton, "y データ\u2026まだカウントしていないもの", 7, 28, 125,
         10, kNoStyle},
        {IDC_STATIC, K::Label, "\u2605ファイル形式を指定してください\u2605", 19, 7, 104, 8, kGroup},
        {IDC_STATIC, K::Label, "詳しくはヘルプを見てください", 28, 56, 84, 8, kGroup},
    };
    return t;
}

// The details of a successful fit: a table of labels filled when the dialog opens.
// Values are in the fields' 15-digit form, at most 22 characters: columns of 92 units.
DialogTemplate BuildFitDetails()
{
    // The table is 351 × 300 units. Its row positions are derived from kRow below, so moving a
    // block means changing its starting y.
    DialogTemplate t;
    t.id = IDD_FIT_DETAILS;
    t.caption = kDetailsCaption;
    t.fontFamily = kFontFamily;
    t.fontPointSize = kFontPointSize;
    t.width = 351;
    t.height = 300;
    t.style = kSystemMenu;
    // Ten units per row against a label height of 8 leaves two units between rows. For example,
    // the parameter rows run from y 19 to 69 and the statistics rows from 86 to 136, the
    // correlation rows from 178 to 208, the interval rows from 232 to 262, and the buttons sit at
    // 279.
    constexpr int kRow = 10;
    // Every cell is an 8-unit-high label with kNoPrefix, so an ampersand in a value or name is
    // drawn literally.
    auto label = [](int id, std::string text, int x, int y, int w) {
        return ControlTemplate{id, K::Label, std::move(text), x, y, w, 8, kNoPrefix};
    };
    // The buttons are listed before all labels so they lead the tab order; (&C) and (&S) give the
    // Alt+C and Alt+S mnemonics.
    t.controls = {
        {IDC_DETAILS_COPY, K::PushButton, "表をコピー(&C)", 7, 279, 70, 14, kTabStop},
        {IDC_DETAILS_SAVE, K::PushButton, "報告を保存(&S)...", 82, 279, 80, 14, kTabStop},
        {IDOK, K::PushButton, "閉じる", 294, 279, 50, 14, kDefPushButton | kTabStop},
        label(IDC_STATIC, kDetailsValueHeader, 60, 7, 92),
        label(IDC_STATIC, kDetailsErrorHeader, 157, 7, 92),
    };
    // Six value/error rows. Cells fills rows 0 to 3 with the four parameters, row 4 with the FWHM
    // and row 5 with the area. For instance, row 2's value label gets id IDC_DETAIL_VALUE + 2.
    for (int row = 0; row < 6; ++row) {
        const int y = 19 + kRow * row;
        t.controls.push_back(label(IDC_STATIC, kDetailsParamRows[row], 7, y, 50));
        t.controls.push_back(label(IDC_DETAIL_VALUE + row, "", 60, y, 92));
        t.controls.push_back(label(IDC_DETAIL_ERROR + row, "", 157, y, 92));
    }
    // Each line holds two name/value pairs side by side: statistics at x 7 and 70, fit figures at
    // x 180 and 252.
    for (int row = 0; row < 6; ++row) {
        const int y = 86 + kRow * row;
        t.controls.push_back(label(IDC_STATIC, kDetailsStatRows[row], 7, y, 60));
        t.controls.push_back(label(IDC_DETAIL_STAT + row, "", 70, y, 92));
        t.controls.push_back(label(IDC_STATIC, kDetailsFitRows[row], 180, y, 70));
        t.controls.push_back(label(IDC_DETAIL_FIT + row, "", 252, y, 92));
    }
    // One line, 337 of the 351 units wide, for the reason the standard errors are missing;
    // OnInitDialog hides it when there is none.
    t.controls.push_back(label(IDC_DETAIL_REASON, "", 7, 150, 337));
    t.controls.push_back(label(IDC_STATIC, kDetailsCorrelationHeader, 7, 166, 60));
    // The column headings reuse the first four parameter row names at x 22 + 80·column, the same
    // columns as the cells beneath them.
    for (int column = 0; column < 4; ++column) {
        t.controls.push_back(
            label(IDC_STATIC, kDetailsParamRows[column], 22 + 80 * column, 166, 78));
    }
    // Correlation ids run row by row: IDC_DETAIL_CORRELATION + 4·row + column, so row 1, column 2
    // is base + 6. The 12-unit row name sits left of column 0.
    for (int row = 0; row < 4; ++row) {
        const int y = 178 + kRow * row;
        t.controls.push_back(label(IDC_STATIC, kDetailsParamRows[row], 7, y, 12));
        for (int column = 0; column < 4; ++column) {
            t.controls.push_back(
                label(IDC_DETAIL_CORRELATION + 4 * row + column, "", 22 + 80 * column, y, 78));
        }
    }
    // The profile-likelihood intervals of a, b, c, d, below the correlations.
    t.controls.push_back(label(IDC_STATIC, kDetailsIntervalHeader, 7, 220, 100));
    t.controls.push_back(label(IDC_STATIC, kDetailsLowerHeader, 60, 220, 92));
    t.controls.push_back(label(IDC_STATIC, kDetailsUpperHeader, 157, 220, 92));
    // The lower and upper bounds reuse the value and error columns at x 60 and 157.
    for (int row = 0; row < 4; ++row) {
        const int y = 232 + kRow * row;
        t.controls.push_back(label(IDC_STATIC, kDetailsParamRows[row], 7, y, 50));
        t.controls.push_back(label(IDC_DETAIL_LOWER + row, "", 60, y, 92));
        t.controls.push_back(label(IDC_DETAIL_UPPER + row, "", 157, y, 92));
    }
    return t;
}

}  // namespace

// A function-local static is initialised once, on the first call, and C++11 makes that
// initialisation thread-safe; the returned reference stays valid until the program exits.
const DialogTemplate& MainTemplate()
{
    static const DialogTemplate t = BuildMain();
    return t;
}

const DialogTemplate& VersionTemplate()
{
    static const DialogTemplate t = BuildVersion();
    return t;
}

const DialogTemplate& FileFormatTemplate()
{
    static const DialogTemplate t = BuildFileFormat();
    return t;
}

const DialogTemplate& FitDetailsTemplate()
{
    static const DialogTemplate t = BuildFitDetails();
    return t;
}
