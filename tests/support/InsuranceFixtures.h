#pragma once

#include "core/Money.h"
#include "core/payroll/InsuranceDb.h"

#include <QString>

// Figures for the social insurance tests, typed as a clerk types them.
namespace InsuranceFixtures {

// An amount written in yuan ("6821", "12345.67"); the text must be a valid amount.
Money yuan(const QString& text);
// A scheme row of `item` from `from` on: rates in hundredths of a percent, floor and ceiling in yuan
// (an empty ceiling: none); a known item takes its salary item and base as the scheme screen gives them.
InsuranceDb::SchemeRow schemeRow(const QString& item, int from, int personal, int employer, const QString& floor,
                                 const QString& ceiling);

} // namespace InsuranceFixtures
