// The string resources of the program (UTF-8): the texts the window code shows that are
// not part of a dialog template.
#pragma once

#include "Resource.h"

// IDS_VERSION_MENU: the entry the main window adds to its system menu. Unlike the
// caption of the version dialog it has a blank before "の".
constexpr const char* kVersionMenuText = "Kurvalin のﾊﾞｰｼﾞｮﾝ情報(&A)...";

// The window's context menu (its system menu on Linux, where the window manager owns the
// title bar's): closing, then the version entry above.
constexpr const char* kCloseMenuText = "閉じる(&C)";

// The menu's graph pictures: saved as a file (SVG or PNG), or copied to the clipboard.
constexpr const char* kSaveGraphMenuText = "グラフを保存(&E)...";
constexpr const char* kCopyGraphMenuText = "グラフをコピー(&Y)";

// The help button's message when no browser could be started.
constexpr const char* kBrowserFailedText = "ウェブブラウザが起動できません。";

// What a screen reader calls the controls that show no text of their own: each field by
// the label that names it on screen.
struct AccessibleNameText {
    int id;
    const char* name;
};
constexpr AccessibleNameText kAccessibleNames[] = {
    {IDC_INIT_A, "a="},
    {IDC_INIT_B, "b="},
    {IDC_INIT_C, "c="},
    {IDC_INIT_D, "d="},
    {IDC_FILE_NAME, "ファイル名"},
    {IDC_BIN_COUNT, "分割"},
    {IDC_BIN_SLIDER, "分割"},
    {IDC_X_MIN, "X軸 最小値"},
    {IDC_X_MAX, "X軸 最大値"},
    {IDC_Y_MIN, "Y軸 最小値"},
    {IDC_Y_MAX, "Y軸 最大値"},
    {IDC_POINT_SIZE, "線・点の太さ データ"},
    {IDC_CURVE_WIDTH, "線・点の太さ 計算結果"},
    {IDC_ITER_LIMIT, "計算限界"},
    {IDC_CONV_PERCENT, "収束条件"},
    {IDC_RESULT, "計算結果"},
    {IDC_GRAPH, "グラフ"},
    {IDC_FORMULA, "y = a·exp{−(x − c)²/(2b²)} + d"},
};

// The fit details dialog (IDD_FIT_DETAILS): its caption, the row names of its table,
// which the copied table repeats, and the text of a value that is not available.
constexpr const char* kDetailsCaption = "フィットの詳細";
constexpr const char* kDetailsParamRows[6] = {"a", "b", "c", "d", "FWHM", "面積"};
constexpr const char* kDetailsStatRows[6] = {"残差平方和 SSR", "残差分散 s²",  "自由度",
                                             "決定係数 R²",    "使った点の数", "計算回数"};
// How the fit ended, beside the statistics: why it stopped, its scaled gradient, what it
// cost, the information criteria and the points least squares leaves out.
constexpr const char* kDetailsFitRows[6] = {"終了の理由", "尺度つき勾配", "モデルの評価回数",
                                            "AIC",        "BIC",          "除いた点 (y = 0)"};
// The intervals' section: its header, the bounds' columns, a bound that was not computed
// (the menu's item computes them) and one that does not exist.
constexpr const char* kDetailsIntervalHeader = "信頼区間 (68.27 %)";
constexpr const char* kDetailsLowerHeader = "下限";
constexpr const char* kDetailsUpperHeader = "上限";
constexpr const char* kDetailsNotComputed = "未計算";
constexpr const char* kDetailsValueHeader = "値";
constexpr const char* kDetailsErrorHeader = "標準誤差";
constexpr const char* kDetailsCorrelationHeader = "相関行列";
constexpr const char* kDetailsNotAvailable = "なし";
constexpr const char* kDetailsReasonPrefix = "標準誤差なし: ";

// The context menu's items for the start from the data and the fit's details, with the
// keys that do the same from anywhere in the window.
constexpr const char* kEstimateMenuText = "初期値をデータから推定(&G)";
constexpr const char* kEstimateShortcut = "Ctrl+G";
constexpr const char* kDetailsMenuText = "フィットの詳細(&D)...";
constexpr const char* kDetailsShortcut = "Ctrl+D";
constexpr const char* kIntervalsMenuText = "信頼区間を計算(&I)";
constexpr const char* kFitWindowMenuText = "表示範囲だけをフィット(&W)";
