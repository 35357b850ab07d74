// The system's own message texts for every failure of the core: loading, counting,
// fitting and saving. The window and the command-line tool both show these words.
#pragma once

#include "FitStatistics.h"
#include "FitSummary.h"
#include "Status.h"

#include <string>

// The text (UTF-8) for a failed status; empty for Ok.
std::string MessageText(const Status& status);

// Why a fit's statistics have no standard errors (UTF-8): a short phrase without a
// closing "。", to stand after a colon or in parentheses in a report.
std::string NotAvailableText(StatsUnavailable reason);

// Why a fit stopped, in a word or two (UTF-8), for a table.
std::string TerminationText(FitTermination termination);
