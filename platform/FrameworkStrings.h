// The framework's own prompt strings: what the data exchange says when a field's text
// is rejected.
#pragma once

constexpr const char* kPromptInteger = "整数を入力してください。";
constexpr const char* kPromptNumber = "数字を入力してください。";
