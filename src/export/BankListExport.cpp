#include "export/BankListExport.h"

#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"
#include "export/WorkbookTemplate.h"
#include "export/ZipWriter.h"

#include <QMap>
#include <QSet>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace BankListExport {
namespace {

const QString kNoBank = u"未填银行"_s;

struct Line {
    QString name;
    QString account;
    Money amount;
};

QString textCell(const QString& ref, const QString& text, int style)
{
    return u"<c r=\"%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>"_s.arg(ref).arg(style).arg(
        Workbook::xmlEscaped(text));
}

QString numberCell(const QString& ref, Money amount, int style)
{
    return u"<c r=\"%1\" s=\"%2\"><v>%3</v></c>"_s.arg(ref).arg(style).arg(amount.toString());
}

QByteArray sheetXml(const QList<Line>& lines)
{
    // Styles: 1 heading (bold), 2 text, 3 amount, 4 bold amount.
    QString rows = u"<row r=\"1\">"_s + textCell(u"A1"_s, u"姓名"_s, 1) + textCell(u"B1"_s, u"银行帐号"_s, 1) +
                   textCell(u"C1"_s, u"金额"_s, 1) + u"</row>"_s;
    Money total;
    int r = 2;
    for (const Line& line : lines) {
        const QString n = QString::number(r);
        rows += u"<row r=\""_s + n + u"\">"_s + textCell(u"A"_s + n, line.name, 2) + textCell(u"B"_s + n, line.account, 2) +
                numberCell(u"C"_s + n, line.amount, 3) + u"</row>"_s;
        total += line.amount;
        ++r;
    }
    const QString n = QString::number(r);
    rows += u"<row r=\""_s + n + u"\">"_s + textCell(u"A"_s + n, u"合计"_s, 1) + numberCell(u"C"_s + n, total, 4) +
            u"</row>"_s;
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            u"<cols><col min=\"1\" max=\"1\" width=\"12\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"26\" "
            u"customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"14\" customWidth=\"1\"/></cols><sheetData>"_s +
            rows + u"</sheetData></worksheet>"_s)
        .toUtf8();
}

const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"宋体\"/></font><font><b/><sz val=\"11\"/><name val=\"宋体\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>"
    "</cellXfs></styleSheet>";

} // namespace

QString baseName(const QString& month)
{
    return u"代发工资清单 "_s + month;
}

QString sheetName(const QString& text)
{
    QString name = text;
    for (QChar& c : name)
        if (QStringView(u":\\/?*[]").contains(c) || c.unicode() < 0x20)
            c = u'_';
    name = name.trimmed().left(31);
    return name.isEmpty() ? kNoBank : name;
}

void write(const QString& month, const QString& path)
{
    // Accounts in the order their first payment was entered, banks by name; 未填银行 last.
    QMap<QString, QList<Line>> banks;
    QList<Line> unfilled;
    PayrollDb::streamPayments(month, [&](const PayrollDb::Payment& p) {
        if (p.bank.trimmed().isEmpty() || p.account.trimmed().isEmpty()) {
            unfilled.append({p.name, p.account, p.amounts.net()});
            return;
        }
        QList<Line>& lines = banks[p.bank];
        for (Line& line : lines)
            if (line.account == p.account) {
                line.amount += p.amounts.net();
                return;
            }
        lines.append({p.name, p.account, p.amounts.net()});
    });
    QList<std::pair<QString, QList<Line>>> sheets;
    QSet<QString> used;
    auto addSheet = [&](const QString& wanted, const QList<Line>& lines) {
        QString name = sheetName(wanted);
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = sheetName(wanted).left(27) + u" (%1)"_s.arg(n);
        used.insert(name.toLower());
        sheets.append({name, lines});
    };
    for (auto it = banks.cbegin(); it != banks.cend(); ++it)
        addSheet(it.key(), it.value());
    if (!unfilled.isEmpty() || sheets.isEmpty())
        addSheet(kNoBank, unfilled);

    QString contentTypes = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           u"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                           u"<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                           u"<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                           u"<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                           u"<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"_s;
    QString workbook = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"_s;
    QString rels = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   u"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"_s;
    for (int i = 1; i <= sheets.size(); ++i) {
        const QString n = QString::number(i);
        contentTypes += u"<Override PartName=\"/xl/worksheets/sheet"_s + n +
                        u".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"_s;
        workbook += u"<sheet name=\""_s + Workbook::xmlEscaped(sheets.at(i - 1).first) + u"\" sheetId=\""_s + n +
                    u"\" r:id=\"rId"_s + n + u"\"/>"_s;
        rels += u"<Relationship Id=\"rId"_s + n +
                u"\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                u"Target=\"worksheets/sheet"_s + n + u".xml\"/>"_s;
    }
    contentTypes += u"</Types>"_s;
    workbook += u"</sheets></workbook>"_s;
    rels += u"<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            u"Target=\"styles.xml\"/></Relationships>"_s;

    QString problem;
    const QString folder = ProgramHome::privateTempDir(&problem);
    if (folder.isEmpty())
        throw Workbook::ExportError(problem);
    QTemporaryFile file(folder + u"/export-XXXXXX.xlsx"_s);
    if (!file.open())
        throw Workbook::ExportError(u"无法创建临时文件：%1"_s.arg(file.errorString()));
    ZipWriter zip(&file);
    bool ok = zip.addFile(u"[Content_Types].xml"_s, contentTypes.toUtf8()) &&
              zip.addFile(u"_rels/.rels"_s,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
              zip.addFile(u"xl/workbook.xml"_s, workbook.toUtf8()) &&
              zip.addFile(u"xl/_rels/workbook.xml.rels"_s, rels.toUtf8()) && zip.addFile(u"xl/styles.xml"_s, kStyles);
    for (int i = 0; ok && i < sheets.size(); ++i)
        ok = zip.addFile(u"xl/worksheets/sheet%1.xml"_s.arg(i + 1), sheetXml(sheets.at(i).second));
    if (!ok || !zip.finish() || !file.flush())
        throw Workbook::ExportError(u"写入导出文件失败（%1）。"_s.arg(zip.errorString()));
    file.close();
    if (!FileCopy::moveInto(file.fileName(), path, &problem))
        throw Workbook::ExportError(u"无法写入导出文件 %1（%2）。"_s.arg(path, problem));
    file.setAutoRemove(false);
}

} // namespace BankListExport
