// The framework's own strings: what the data exchange says when a field's text is
// rejected, and the names its controls give a screen reader.
#pragma once

constexpr const char* kPromptInteger = "整数を入力してください。";
constexpr const char* kPromptNumber = "数字を入力してください。";

// What a screen reader calls the two arrows of an up-down control.
constexpr const char* kUpArrowName = "増やす";
constexpr const char* kDownArrowName = "減らす";
