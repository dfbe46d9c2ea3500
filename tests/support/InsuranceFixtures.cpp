/*
 * Builds social insurance test figures: amounts parsed from yuan text, and scheme rows whose
 * salary item and base come from the known-item table when the item is listed there.
 */
#include "support/InsuranceFixtures.h"

namespace InsuranceFixtures {

Money yuan(const QString& text)
{
    return *Money::parse(text);
}

InsuranceDb::SchemeRow schemeRow(const QString& item, int from, int personal, int employer, const QString& floor,
                                 const QString& ceiling)
{
    InsuranceDb::SchemeRow r;
    r.item.item = item;
    r.item.fromMonth = from;
    r.item.personalRate = personal;
    r.item.employerRate = employer;
    r.item.baseFloor = yuan(floor);
    if (!ceiling.isEmpty())
        r.item.baseCeiling = yuan(ceiling);
    // An item not in the known-item table keeps the row's default target and base.
    if (const auto known = InsuranceDb::knownItem(item)) {
        r.item.target = known->target;
        r.item.base = known->base;
    }
    return r;
}

} // namespace InsuranceFixtures
