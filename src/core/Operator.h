#pragma once

#include <QList>
#include <QString>

#include <iterator>

// The operator who logged in, handed to the main window and to every screen that needs to know
// who is working or what that operator may do.
struct Operator {
    // The six characters of the rights string, in their stored order.
    enum class Right { Archive = 1, Payroll, Units, LookupLists, Operators, DataManagement };
    static constexpr Right kRights[] = {Right::Archive,     Right::Payroll,   Right::Units,
                                        Right::LookupLists, Right::Operators, Right::DataManagement};

    QString name;
    QString rights; // czyqx; anything but '1' withholds a right

    bool has(Right right) const
    {
        const int index = int(right) - 1;
        return rights.size() > index && rights.at(index) == u'1';
    }

    // The stored rights string that grants exactly `granted`.
    static QString rightsGranting(const QList<Right>& granted)
    {
        QString text(qsizetype(std::size(kRights)), u'0');
        for (Right right : granted)
            text[int(right) - 1] = u'1';
        return text;
    }
};
