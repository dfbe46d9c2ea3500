#pragma once

#include <QString>

// What a node of the organisation tree stands for, read the same way by every browser: the whole
// company, one unit, or one department of a unit.
struct OrgFilter {
    enum Kind { Company, Unit, Department, Ignored };
    Kind kind = Ignored;
    QString unit;
    QString department;
};
