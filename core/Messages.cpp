/*
 * Turns the core's outcome values into Japanese UTF-8 text: failure statuses from loading,
 * counting, fitting and saving, the reasons a fit's statistics lack standard errors, and how a fit
 * stopped. Each function is a plain switch with no shared state, so callers may use them in any
 * order.
 */
#include "Messages.h"

#include <string>

std::string MessageText(const Status& status)
{
    switch (status.code()) {
    case StatusCode::Ok:
        return std::string();
    case StatusCode::OpenFailed:
        return "ファイルが開けませんでした";
    case StatusCode::NotANumber:
        return std::to_string(status.line()) + " 行目に数値として読めない文字があります。";
    case StatusCode::NumberTooLarge:
        return std::to_string(status.line()) + " 行目の数値が大きすぎます。";
    case StatusCode::TooMuchData:
        // The status's limit is placed inside the sentence, not at its end.
        return "データの数を" + std::to_string(status.limit()) + "より少なくしてください。";
    case StatusCode::NoData:
        return "データがありません。";
    case StatusCode::CountFailed:
        return "カウントに失敗しました";
    case StatusCode::LimitReached:
        // The embedded "\n" breaks the message into two displayed lines. The window and the tool
        // show the break as it stands.
        return "計算限界に達しました。\n初期値を変えるか収束条件を変えてください。";
    case StatusCode::Diverged:
        return "計算が発散しました。\n初期値を変えてください。";
    case StatusCode::WriteFailed:
        return "ファイルに書き込めませんでした";
    case StatusCode::CountsNotWhole:
        return "ポアソン最尤法でフィットできるのは、y がすべて 0 以上の整数のデータだけです。";
    case StatusCode::SamplesOnly:
        return "ビンに分けない最尤法は、y データ（まだカウントしていないもの）にしか使えません。";
    case StatusCode::SamplesAllEqual:
        return "値がすべて同じなので、ビンに分けない最尤法ではフィットできません。";
    case StatusCode::Stalled:
        return "計算が進まなくなりました。最適な値ではありません。\n初期値を変えてください。";
    case StatusCode::BinsWithoutEdges:
        // Adjacent literals join into one string at compile time, so the message carries no break
        // here.
        return "区間ごとの積分のモデルは、y データ（まだカウントしていないもの）を数えたときにしか"
               "使えません。";
    case StatusCode::LeastSquaresOnly:
        return "傾いたベースラインと σ による重みは、最小二乗法（区間の点での値）でしか"
               "使えません。";
    case StatusCode::HeightNotHeld:
        return "ビンに分けない最尤法では a を固定できません（フィットする変数はピークの数 s "
               "です）。";
    case StatusCode::NoPeak:
        return "データの中にピークのある曲線になりませんでした。\n"
               "初期値を変えるか、ピークのあるデータか確かめてください。";
    }
    // Reached only for a code that no case matches. It then gives empty text, the same as Ok.
    return std::string();
}

std::string NotAvailableText(StatsUnavailable reason)
{
    switch (reason) {
    case StatsUnavailable::NotFinite:
        return "変数かモデルの値が有限の数ではありません";
    case StatsUnavailable::TooFewPoints:
        return "フィットに使った点が 4 個以下です";
    case StatsUnavailable::Singular:
        return "点から 4 つの変数が決まりません（行列が特異です）";
    case StatsUnavailable::NotPositiveDefinite:
        return "行列が正定値ではありません";
    }
    // Like MessageText, an unmatched value yields an empty phrase rather than failing.
    return std::string();
}

std::string TerminationText(FitTermination termination)
{
    switch (termination) {
    case FitTermination::Converged:
        return "収束";
    case FitTermination::Limit:
        return "計算限界";
    case FitTermination::Diverged:
        return "発散";
    case FitTermination::Stalled:
        return "進めなくなった";
    case FitTermination::NoPeak:
        return "ピークなし";
    }
    return std::string();
}
