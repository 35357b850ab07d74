// The program's version data: the numbers and the texts that the version block of the
// program carries. The about box and anything that reports the version read them here.
#pragma once

#include "KurvalinVersion.h"

namespace VersionInfo {

// File and product version, the project's version, as four numbers and as the text of
// the block.
constexpr int kMajor = kVersionMajor;
constexpr int kMinor = kVersionMinor;
constexpr int kPatch = kVersionPatch;
constexpr int kBuild = kVersionBuild;
constexpr const char* kFileVersion = kVersionListText;
constexpr const char* kProductVersion = kVersionListText;

constexpr const char* kFileDescription = "Kurvalin MFC ｱﾌﾟﾘｹｰｼｮﾝ";
constexpr const char* kProductName = "Kurvalin ｱﾌﾟﾘｹｰｼｮﾝ";
constexpr const char* kInternalName = "Kurvalin";
constexpr const char* kCompanyName = "";
constexpr const char* kLegalTrademarks = "";

}  // namespace VersionInfo
