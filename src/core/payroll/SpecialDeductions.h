#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Special additional deductions (专项附加扣除) as the employee declares them: a monthly amount per
// category, each from a month on. The cumulative withholding sums, month by month, the amounts in
// force in each month, so a declaration made in June lowers June and later, never January to May.
namespace SpecialDeductions {

// In the order of the filing workbook's columns. 大病医疗 is settled in the employee's own annual
// return and never withheld, so it is not a category here.
enum class Category {
    ChildEducation,      // 子女教育
    ContinuingEducation, // 继续教育
    HousingLoanInterest, // 住房贷款利息
    HousingRent,         // 住房租金
    ElderlySupport,      // 赡养老人
    InfantCare,          // 3岁以下婴幼儿照护
    PrivatePension,      // 个人养老金
};
constexpr int kCategories = 7;
using ByCategory = std::array<Money, kCategories>;

QString categoryName(Category category);
std::optional<Category> categoryFromName(const QString& name);
Money total(const ByCategory& amounts);

// One declaration: a category's monthly amount from `fromMonth` (yyyymm) on; a later row of the same
// category replaces it, an amount of 0 ends it.
struct Declaration {
    Category category = Category::ChildEducation;
    int fromMonth = 0;
    Money monthly;
};

// The monthly amounts in force in `month`, by category.
ByCategory inMonth(const QList<Declaration>& declarations, int month);

// The sum over the months from `firstMonth` to `month` (yyyymm, one year; firstMonth is the first
// month counted for the allowance) of the amounts in force in each, by category. Empty when
// firstMonth is after month. Sums are checked (AmountOutOfRange).
ByCategory cumulative(const QList<Declaration>& declarations, int firstMonth, int month);

// The carry-over of the single monthly figure kept before categories existed: one declaration of
// `category` from January of `year`, so the year's months already paid keep their deduction.
// None for a figure of 0.
std::optional<Declaration> carriedOver(Money monthly, int year, Category category);

// What is wrong with the declarations, each message naming the category: a month that is not a
// month, an amount negative or beyond the ceiling of one amount, two rows of a category from one month.
QStringList problems(const QList<Declaration>& declarations);

} // namespace SpecialDeductions
