// The program's version data: the numbers and the texts that the version block of the
// program carries. The about box and anything that reports the version read them here.
#pragma once

namespace VersionInfo {

// File and product version 1.0.0.1, as four numbers and as the text of the block.
constexpr int kMajor = 1;
constexpr int kMinor = 0;
constexpr int kPatch = 0;
constexpr int kBuild = 1;
constexpr const char* kFileVersion = "1, 0, 0, 1";
constexpr const char* kProductVersion = "1, 0, 0, 1";

constexpr const char* kFileDescription = "Kurvalin MFC ｱﾌﾟﾘｹｰｼｮﾝ";
constexpr const char* kProductName = "Kurvalin ｱﾌﾟﾘｹｰｼｮﾝ";
constexpr const char* kInternalName = "Kurvalin";
constexpr const char* kCompanyName = "";
constexpr const char* kLegalTrademarks = "";

}  // namespace VersionInfo
