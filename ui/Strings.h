// The string resources of the program (UTF-8): the texts the window code shows that are
// not part of a dialog template.
#pragma once

// IDS_VERSION_MENU: the entry the main window adds to its system menu. Unlike the
// caption of the version dialog it has a blank before "の".
constexpr const char* kVersionMenuText = "Kurvalin のﾊﾞｰｼﾞｮﾝ情報(&A)...";
