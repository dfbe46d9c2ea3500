#include "core/users/OperatorsDb.h"
#include "core/ProgramHome.h"
#include "support/TestHome.h"
#include "gui/Services.h"
#include "core/users/OperatorsDb.h"
#include "core/Connection.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/users/PasswordDialog.h"
#include "core/AppInfo.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QString rightsOf(const QString& name)
{
    return OperatorsDb::operatorRights(name);
}

ShownMessage onlyMessage()
{
    const auto shown = Messages::shown();
    return shown.size() == 1 ? shown.first() : ShownMessage{MessageIcon::Critical, u"?"_s, u"%1 messages"_s.arg(shown.size())};
}
} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Messages::setTestMode(true); }
    void addOperator();
    void addRefusals_data();
    void addRefusals();
    void configuredInitialPassword();
    void editModeSavesOnlyRights();
    void deleteKeepsTheLastOperator();
    void passwordChange_data();
    void passwordChange();
};

void TestUsers::addOperator()
{
    TestHome home;
    OperatorsDialog dialog;
    dialog.show();
    typeInto(dialog.findChild<QLineEdit*>(u"txtCZY"_s), u"  张出纳 "_s);
    dialog.findChild<QCheckBox*>(u"Check1_1"_s)->click();
    dialog.findChild<QCheckBox*>(u"Check1_5"_s)->click();
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"cmdBC"_s), Qt::LeftButton);

    const ShownMessage shown = onlyMessage();
    QCOMPARE(shown.icon, MessageIcon::Information);
    QCOMPARE(shown.title, u"提示"_s);
    QCOMPARE(shown.text, u"操作员添加成功，初始密码为480317，请注意修改！"_s);
    QCOMPARE(OperatorsDb::operatorNames(), (QStringList{u"admin"_s, u"张出纳"_s}));
    QCOMPARE(rightsOf(u"张出纳"_s), u"010001"_s);
    QVERIFY(OperatorsDb::storedPassword(u"张出纳"_s).value_or(QString()).startsWith(u"$argon2id$"_s));
    QVERIFY(OperatorsDb::checkPassword(u"张出纳"_s, u"480317"_s));

    // Back in add mode with everything cleared; nothing ticked means no rights at all.
    QCOMPARE(dialog.findChild<QListWidget*>(u"List1"_s)->count(), 2);
    QVERIFY(dialog.findChild<QLineEdit*>(u"txtCZY"_s)->text().isEmpty());
    QVERIFY(!dialog.findChild<QCheckBox*>(u"Check1_1"_s)->isChecked());
    typeInto(dialog.findChild<QLineEdit*>(u"txtCZY"_s), u"临时工"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"cmdBC"_s), Qt::LeftButton);
    QCOMPARE(rightsOf(u"临时工"_s), u"000000"_s);
}

void TestUsers::addRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("listed") << u"admin"_s << u"该用户已经存在！"_s;
    QTest::newRow("listed, blanks around") << u"  admin  "_s << u"该用户已经存在！"_s;
    QTest::newRow("empty") << QString() << u"登陆名不能为空！"_s;
    QTest::newRow("blanks only") << u"   "_s << u"登陆名不能为空！"_s;
}

void TestUsers::addRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestHome home;
    OperatorsDialog dialog;
    typeInto(dialog.findChild<QLineEdit*>(u"txtCZY"_s), typed);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"cmdBC"_s), Qt::LeftButton);
    const ShownMessage shown = onlyMessage();
    QCOMPARE(shown.icon, MessageIcon::Warning);
    QCOMPARE(shown.title, u"提示"_s);
    QCOMPARE(shown.text, message);
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
}

void TestUsers::configuredInitialPassword()
{
    TestHome home;
    QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"operators/initial_password"_s, u"Start-2026"_s);
    OperatorsDialog dialog;
    typeInto(dialog.findChild<QLineEdit*>(u"txtCZY"_s), u"新同事"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"cmdBC"_s), Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"操作员添加成功，初始密码为Start-2026，请注意修改！"_s);
    QVERIFY(OperatorsDb::checkPassword(u"新同事"_s, u"Start-2026"_s));
    QVERIFY(!OperatorsDb::checkPassword(u"新同事"_s, u"480317"_s));
}

void TestUsers::editModeSavesOnlyRights()
{
    TestHome home;
    home.addOperator(u"王会计"_s, u"pw-wang"_s, u"010000"_s);
    const std::optional<QString> passBefore = OperatorsDb::storedPassword(u"王会计"_s);
    QVERIFY(passBefore);
    OperatorsDialog dialog;
    dialog.show();
    auto* cmdBC = dialog.findChild<QPushButton*>(u"cmdBC"_s);
    auto* cmdSC = dialog.findChild<QPushButton*>(u"cmdSC"_s);
    auto* txtCZY = dialog.findChild<QLineEdit*>(u"txtCZY"_s);
    QVERIFY(!cmdSC->isEnabled());
    QVERIFY(clickListItem(dialog.findChild<QListWidget*>(u"List1"_s), u"王会计"_s));
    QCOMPARE(txtCZY->text(), u"王会计"_s);
    QVERIFY(!txtCZY->isEnabled());
    QCOMPARE(cmdBC->text(), u"保存"_s);
    QVERIFY(cmdSC->isEnabled());
    QVERIFY(!dialog.findChild<QCheckBox*>(u"Check1_0"_s)->isChecked());
    QVERIFY(dialog.findChild<QCheckBox*>(u"Check1_1"_s)->isChecked());

    dialog.findChild<QCheckBox*>(u"Check1_0"_s)->click();
    dialog.findChild<QCheckBox*>(u"Check1_3"_s)->click();
    QTest::mouseClick(cmdBC, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"保存成功！"_s);
    QCOMPARE(onlyMessage().icon, MessageIcon::Information);
    QCOMPARE(rightsOf(u"王会计"_s), u"110100"_s);
    QCOMPARE(OperatorsDb::storedPassword(u"王会计"_s), passBefore);
    QCOMPARE(rightsOf(u"admin"_s), u"111111"_s);
    QCOMPARE(cmdBC->text(), u"新增"_s);
    QVERIFY(txtCZY->isEnabled());
    QVERIFY(!cmdSC->isEnabled());
}

void TestUsers::deleteKeepsTheLastOperator()
{
    TestHome home;
    home.addOperator(u"O'Neil"_s, u"x"_s, u"000000"_s);
    OperatorsDialog dialog;
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>(u"List1"_s);
    auto* cmdSC = dialog.findChild<QPushButton*>(u"cmdSC"_s);
    QVERIFY(clickListItem(list, u"O'Neil"_s));
    QTest::mouseClick(cmdSC, Qt::LeftButton);
    QVERIFY(Messages::shown().isEmpty()); // no question before a delete
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
    QCOMPARE(dialog.findChild<QPushButton*>(u"cmdBC"_s)->text(), u"新增"_s);

    QVERIFY(clickListItem(list, u"admin"_s));
    QTest::mouseClick(cmdSC, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"只有一个操作员了，不能再删除！"_s);
    QCOMPARE(onlyMessage().icon, MessageIcon::Warning);
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
}

void TestUsers::passwordChange_data()
{
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong old, differing new") << u"nope"_s << u"n1"_s << u"n2"_s << u"您输入的旧密码不对！"_s;
    QTest::newRow("differing new") << u"secret1"_s << u"n1"_s << u"n2"_s << u"两次输入的密码不一致！"_s;
    QTest::newRow("changed") << u"secret1"_s << u"新密码-2027"_s << u"新密码-2027"_s << u"密码修改成功！"_s;
    QTest::newRow("short") << u"secret1"_s << u"ab"_s << u"ab"_s << u"密码修改成功！"_s;
    QTest::newRow("empty") << u"secret1"_s << QString() << QString() << u"密码修改成功！"_s;
}

void TestUsers::passwordChange()
{
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    TestHome home;
    gCzy = u"admin"_s;
    PasswordDialog dialog;
    dialog.show();
    QCOMPARE(dialog.findChild<QLineEdit*>(u"txtCZY"_s)->text(), u"admin"_s);
    QVERIFY(!dialog.findChild<QLineEdit*>(u"txtCZY"_s)->isEnabled());
    auto* txtJMM = dialog.findChild<QLineEdit*>(u"txtJMM"_s);
    auto* txtXMM = dialog.findChild<QLineEdit*>(u"txtXMM"_s);
    auto* txtQDMM = dialog.findChild<QLineEdit*>(u"txtQDMM"_s);
    typeInto(txtJMM, oldPass);
    typeInto(txtXMM, newPass);
    typeInto(txtQDMM, confirm);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"cmdQDXG"_s), Qt::LeftButton);

    const ShownMessage shown = onlyMessage();
    QCOMPARE(shown.title, u"提示"_s);
    QCOMPARE(shown.text, message);
    const bool changed = message == u"密码修改成功！"_s;
    QCOMPARE(shown.icon, changed ? MessageIcon::Information : MessageIcon::Warning);
    QCOMPARE(dialog.isVisible(), !changed);
    QCOMPARE(OperatorsDb::checkPassword(u"admin"_s, u"secret1"_s), !changed);
    if (changed) {
        QVERIFY(OperatorsDb::checkPassword(u"admin"_s, newPass));
    } else if (message == u"您输入的旧密码不对！"_s) {
        QVERIFY(txtJMM->text().isEmpty());
        QCOMPARE(txtXMM->text(), newPass); // the new entries stay
        QCOMPARE(txtQDMM->text(), confirm);
    } else {
        QCOMPARE(txtJMM->text(), oldPass);
        QVERIFY(txtXMM->text().isEmpty() && txtQDMM->text().isEmpty());
    }
}

QTEST_MAIN(TestUsers)
#include "TestUsers.moc"
