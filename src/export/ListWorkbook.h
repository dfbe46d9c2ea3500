#pragma once

#include "export/WorkbookTemplate.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace Workbook {

// A cell's value: text, or a plain decimal written as a number; as UTF-8, the way the engine hands
// texts over (bytes that are no UTF-8 are shown as replacement characters).
struct Value {
    QByteArray utf8;
    bool number = false;
    static Value text(const QString& text) { return {text.toUtf8(), false}; }
    static Value text(QByteArrayView utf8) { return {utf8.toByteArray(), false}; }
    static Value decimal(const QString& digits) { return {digits.toLatin1(), true}; }
};

// A workbook of several worksheets, each made from a worksheet of a template that lays out one
// list: the rows above the list (titles, headings), one template row holding row placeholders such
// as {姓名} or {金额} that is repeated for every line of the list with its cell styles, and the rows
// below it (a total), moved down. Placeholders ({公司名称}, {合计} …) are filled in every row; a
// cell holding nothing but a placeholder whose value is a number becomes a number. A sheet may come
// from a template file of its own (a bank's upload layout); its cell formats are carried over into
// the workbook. Each sheet is compressed into the workbook as it is added; the workbook grows in
// the home's private temporary folder, is checked as a spreadsheet program reads it and only then
// moved to its place.
class ListWorkbook final {
    Q_DISABLE_COPY_MOVE(ListWorkbook)
public:
    // `baseTemplate`: a template of xlt/ (the home's copy first) whose styles the workbook keeps.
    // Throws ExportError.
    explicit ListWorkbook(const QString& baseTemplate);
    ~ListWorkbook();

    struct Sheet {
        QString name;           // as wanted; made valid and unique
        QString templateFile;   // a template file of its own; empty: the base template
        int templateSheet = 0;  // which worksheet of the template, from 0
        QHash<QString, Value> placeholders; // besides the workbook's own
        QStringList fields;     // the row placeholders a line fills, e.g. {序号}, {姓名}
        qsizetype lines = 0;
        // Fills `values` (one a field, in the order of `fields`) for line `line`; they come empty,
        // their buffers kept from line to line.
        std::function<void(qsizetype line, std::vector<Value>& values)> line;
    };
    void setPlaceholder(const QString& placeholder, const Value& value);
    // Writes the worksheet; returns the name it was given. Throws ExportError.
    QString addSheet(const Sheet& sheet);
    // Completes the workbook, checks it and puts it at `path`; throws ExportError.
    void saveAs(const QString& path);

private:
    class Styles;

    QString m_baseName;
    Zip::Entries m_base;
    std::unique_ptr<Styles> m_styles;
    QHash<QString, Value> m_placeholders;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<ZipWriter> m_zip;
    QStringList m_sheetNames;
    QSet<QString> m_usedNames;
    QSet<QString> m_checkedParts; // worksheets whose XML was checked as they were written
};

} // namespace Workbook
