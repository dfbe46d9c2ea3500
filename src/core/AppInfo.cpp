/*
 * Supplies the product's fixed Chinese title and the version built in as HRPAY_VERSION.
 */
#include "core/AppInfo.h"

using namespace Qt::StringLiterals;

QString appTitle()
{
    return u"企业人事工资管理系统"_s;
}

QString appVersion()
{
    return QString::fromLatin1(HRPAY_VERSION);
}
