// Dialog templates as data: what a dialog is built from.
//
// A template gives the caption, the font, the size in dialog units and every control in
// template order (which is also the tab order) with its id, kind, text, position, size
// and styles. CDialog creates the Qt widgets of a template at their places; the window
// code keeps only the template and its handlers.
#pragma once

#include <string>
#include <vector>

// Control ids the framework itself knows.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;

enum class ControlKind {
    PushButton,   // BUTTON
    CheckBox,     // automatic check box
    RadioButton,  // automatic radio button
    Edit,         // single-line edit field
    Label,        // static text (also the sunken result text, with kSunken)
    GroupBox,
    EtchedFrame,  // static drawn as an etched frame (the graph area)
    Bitmap,       // static of bitmap kind (the formula picture's anchor)
    Icon,         // static showing the program icon
    UpDown,       // the small arrows beside their buddy edit
    TrackBar,     // horizontal slider
};

// Styles, as flags. Only the ones the templates use.
enum ControlStyle : unsigned {
    kNoStyle = 0,
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kDisabled = 1u << 2,
    kDefPushButton = 1u << 3,  // push button drawn as default
    kRightAlign = 1u << 4,     // edit: text aligned right
    kAutoHScroll = 1u << 5,    // edit: scrolls horizontally while typing
    kBorder = 1u << 6,
    kSunken = 1u << 7,
    kNoPrefix = 1u << 8,     // static text: "&" is shown, not an access key
    kSetBuddyInt = 1u << 9,  // up-down: writes its position into the buddy
    kAlignRight = 1u << 10,  // up-down: stands at the buddy's right edge
    kAutoBuddy = 1u << 11,   // up-down: the buddy is the control before it
    kArrowKeys = 1u << 12,   // up-down: Up and Down keys in the buddy move it
    kNoTicks = 1u << 13,     // track bar
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    // UTF-8. For Icon and Bitmap: the Qt resource path of the image, or empty.
    std::string text;
    int x, y, width, height;  // dialog units
    unsigned style;
};

// Window styles of a dialog.
enum DialogStyle : unsigned {
    kDialogNoStyle = 0,
    kSystemMenu = 1u << 0,
    kAppWindow = 1u << 1,  // has its own task-bar entry (the main window)
};

struct DialogTemplate {
    int id;
    std::string caption;     // UTF-8
    std::string fontFamily;  // requested by name
    int fontPointSize;
    int width, height;  // dialog units
    unsigned style;
    std::vector<ControlTemplate> controls;  // template order = tab order
};
