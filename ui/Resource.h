// The numbers of the program's resources: the dialogs, the menu text of the system menu,
// the icon and the formula picture, and the id of every control the window code talks
// to. The dialog templates (DialogTemplates.h) and the handlers use these names; the
// framework's own ids IDOK, IDCANCEL and IDC_STATIC come from DialogTemplate.h.
//
// Ids of controls are unique within their dialog only: the file format chooser reuses
// 1024 and 1025.
#pragma once

// Dialogs, strings and images.
constexpr int IDD_VERSION = 100;
constexpr int IDS_VERSION_MENU = 101;
constexpr int IDD_MAIN = 102;
constexpr int IDI_APP = 128;
constexpr int IDB_FORMULA = 130;
constexpr int IDD_FILE_FORMAT = 131;
constexpr int IDD_FIT_DETAILS = 132;

// The command of the version entry in the main window's system menu.
constexpr int IDM_VERSION = 0x0010;

// Controls of IDD_MAIN.
constexpr int IDC_GRAPH = 1000;
constexpr int IDC_FORMULA = 1001;
constexpr int IDC_INIT_A = 1002;
constexpr int IDC_INIT_B = 1003;
constexpr int IDC_INIT_C = 1004;
constexpr int IDC_INIT_D = 1005;
constexpr int IDC_SHOW_DATA = 1006;
constexpr int IDC_BIN_COUNT = 1007;
constexpr int IDC_POINT_SIZE = 1008;
constexpr int IDC_POINT_SIZE_SPIN = 1009;
constexpr int IDC_SHOW_CURVE = 1010;
constexpr int IDC_HELP_BUTTON = 1011;
constexpr int IDC_RESULT = 1012;
constexpr int IDC_OPEN = 1013;
constexpr int IDC_CURVE_WIDTH = 1014;
constexpr int IDC_CURVE_WIDTH_SPIN = 1015;
constexpr int IDC_X_MIN = 1016;
constexpr int IDC_X_MAX = 1017;
constexpr int IDC_Y_MIN = 1018;
constexpr int IDC_Y_MAX = 1019;
constexpr int IDC_FILE_NAME = 1020;
constexpr int IDC_CALC = 1021;
constexpr int IDC_SAVE = 1022;
constexpr int IDC_BIN_SLIDER = 1023;
constexpr int IDC_APPLY_BINS = 1024;
constexpr int IDC_APPLY_AXES = 1025;
constexpr int IDC_ITER_LIMIT = 1026;
constexpr int IDC_ITER_LIMIT_SPIN = 1027;
constexpr int IDC_CONV_PERCENT = 1028;

// Controls of IDD_FIT_DETAILS: the two buttons, then the cells that show values, in
// rows: the six parameter rows (a, b, c, d, FWHM, area) of value and standard error,
// the six statistics, the reason when errors are not available, the correlation, and
// the six figures of how the fit ended, and the intervals' bounds.
constexpr int IDC_DETAILS_COPY = 1100;
constexpr int IDC_DETAILS_SAVE = 1101;
constexpr int IDC_DETAIL_VALUE = 1110;  // + row 0..5
constexpr int IDC_DETAIL_ERROR = 1120;  // + row 0..5
constexpr int IDC_DETAIL_STAT = 1130;   // + row 0..5
constexpr int IDC_DETAIL_REASON = 1140;
constexpr int IDC_DETAIL_CORRELATION = 1150;  // + 4 × row + column
constexpr int IDC_DETAIL_FIT = 1170;          // + row 0..5
constexpr int IDC_DETAIL_LOWER = 1180;        // + row 0..3 (a, b, c, d)
constexpr int IDC_DETAIL_UPPER = 1190;        // + row 0..3

// Controls of IDD_FILE_FORMAT.
constexpr int IDC_FORMAT_PAIRS = 1024;
constexpr int IDC_FORMAT_SAMPLES = 1025;

// Where the images live in Qt's resource system (ui/res/resources.qrc, built into the
// static library kurvalin_resources). A program that links it calls
// Q_INIT_RESOURCE(resources) once before it loads any of them, as Qt requires for
// resources in a static library.
constexpr const char* kAppIcon32Path = ":/kurvalin/app-32.png";  // IDI_APP, 32 × 32
constexpr const char* kAppIcon16Path = ":/kurvalin/app-16.png";  // IDI_APP, 16 × 16
constexpr const char* kFormulaPath = ":/kurvalin/formula.png";   // IDB_FORMULA, 168 × 48
