/*
 * Checks that MessageText turns a Status into its Japanese message: a line number or count placed
 * into its text, line numbers too large for 32 bits kept whole, fit messages keeping their line
 * break, and an ok status giving empty text.
 */
#include "Messages.h"

#include <gtest/gtest.h>

TEST(Messages, NumbersGoIntoTheirTexts)
{
    EXPECT_EQ(MessageText(Status::AtLine(StatusCode::NotANumber, 12)),
              "12 行目に数値として読めない文字があります。");
    EXPECT_EQ(MessageText(Status::AtLine(StatusCode::NumberTooLarge, 3)),
              "3 行目の数値が大きすぎます。");
    EXPECT_EQ(MessageText(Status::TooMuch(2000)), "データの数を2000より少なくしてください。");
    EXPECT_EQ(MessageText(Status::TooMuch(10000)), "データの数を10000より少なくしてください。");
}

TEST(Messages, LineNumbersBeyond32Bits)
{
    // 2147483654 is just past the largest 32-bit signed value, 2147483647, so any narrowing to int
    // would print a different number.
    EXPECT_EQ(MessageText(Status::AtLine(StatusCode::NotANumber, 2147483654LL)),
              "2147483654 行目に数値として読めない文字があります。");
    EXPECT_EQ(MessageText(Status::AtLine(StatusCode::NumberTooLarge, 9000000000000000000LL)),
              "9000000000000000000 行目の数値が大きすぎます。");
}

TEST(Messages, FitMessagesKeepTheirLineBreak)
{
    EXPECT_EQ(MessageText(Status::Error(StatusCode::LimitReached)),
              "計算限界に達しました。\n初期値を変えるか収束条件を変えてください。");
    EXPECT_EQ(MessageText(Status::Error(StatusCode::Diverged)),
              "計算が発散しました。\n初期値を変えてください。");
    // An ok status carries no message, so its text is empty.
    EXPECT_EQ(MessageText(Status::Ok()), "");
}
