#pragma once

#include <QString>

// The operator who logged in, handed to the main window and to every screen that needs to know
// who is working or what that operator may do.
struct Operator {
    // The six characters of the rights string, in their stored order.
    enum class Right { Archive = 1, Payroll, Units, LookupLists, Operators, DataManagement };

    QString name;
    QString rights;      // czyqx; anything but '1' withholds a right
    QString companyName; // "公司信息未知" when the company has no details yet

    bool has(Right right) const
    {
        const int index = int(right) - 1;
        return rights.size() > index && rights.at(index) == u'1';
    }
};
