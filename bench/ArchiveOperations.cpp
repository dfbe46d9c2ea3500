// The employee archive: its lists, its export and reading that export back as an import does.
#include "Checks.h"
#include "Engine.h"
#include "Operations.h"
#include "core/archive/ArchiveDb.h"
#include "core/DemoCompany.h"
#include "export/ArchiveExport.h"
#include "export/ArchiveImportSheet.h"
#include "export/SheetReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <memory>
#include <sqlcipher/sqlite3.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// The browser's columns as it shows them: 编号, the key, then fifteen more.
const QString kList = u"SELECT 编号, zgid, 姓名, 性别, 职务, 民族, 政治面貌, 出生日期, 职工类型, 单位, 部门, 联系电话, "
                      u"移动电话, 最高学历, 职称, 来源, 用工形式 FROM 基础档案表"_s;
const QByteArray kListCells = "ti" + QByteArray(15, 't');
const QString kByNumber = u" ORDER BY 编号, zgid"_s;
// The export's columns: every one from 编号 to 建档人.
const QString kExported = u"SELECT 编号, 姓名, 籍贯, 住址, 邮编, 性别, 婚否, 健康状况, 民族, 政治面貌, 身份证号, 出生日期, "
                          u"职工类型, 单位, 部门, 联系电话, 移动电话, 参加工作, 入本单位, 曾经学历, 最高学历, 毕业院校, 岗位, "
                          u"岗别, 档次, 职务, 职称, 来源, 用工形式, 合同开始日, 合同终止日, 备注, 建档人 FROM 基础档案表"_s;
constexpr int kExportedColumns = 33;
const QStringList kExportHeadings{u"编号"_s, u"姓名"_s, u"身份证号"_s};

// Opening the archive: the count in the status bar and the list of the first employee type.
Operation openArchive()
{
    auto shown = std::make_shared<TextTableModel::Rows>();
    auto count = std::make_shared<qint64>();
    const QString firstType = ArchiveDb::employeeTypes().value(0);
    const Engine::Read typeList{kList + u" WHERE 职工类型 = ?"_s + kByNumber, {firstType}, kListCells};
    const QString countSql = u"SELECT count(*) FROM 基础档案表"_s;
    Operation op;
    op.name = u"open archive (count+list)"_s;
    op.target = 1.2;
    op.project = [=] {
        *count = ArchiveDb::employeeCount();
        *shown = ArchiveDb::loadList(ArchiveDb::listOfType(firstType));
    };
    op.engine = [=] {
        sqlite3* db = Engine::open();
        Engine::integer(db, countSql);
        Engine::read(db, typeList);
        Engine::close(db);
    };
    op.check = [=] {
        Checksum expected;
        sqlite3* db = Engine::open();
        const qint64 engineCount = Engine::integer(db, countSql);
        Engine::read(db, typeList, &expected);
        Engine::close(db);
        if (*count != engineCount)
            return u"count %1 against %2"_s.arg(*count).arg(engineCount);
        const QString differs = Checks::ofRows(*shown, int(kListCells.size())).differenceFrom(expected);
        *shown = {};
        return differs;
    };
    return op;
}

// Every cell of the workbook as an import reads it, trimmed and checked for lost digits.
Checksum importedCells(const QString& path)
{
    Checksum sum;
    Workbook::SheetReader reader(path);
    reader.findHeading(kExportHeadings);
    Workbook::SheetRow row;
    while (reader.readRow(row)) {
        for (int column = 1; column <= kExportedColumns; ++column)
            sum.text(row.cell(column).asText());
        sum.endRow();
    }
    return sum;
}

// Inflates a workbook's first worksheet in chunks and tokenises its XML, looking at no cell; its rows.
qint64 scanWorksheet(const QString& path)
{
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    zip_file_t* sheet = archive ? zip_fopen(archive, "xl/worksheets/sheet1.xml", 0) : nullptr;
    QXmlStreamReader xml;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 rows = 0;
    for (zip_int64_t got = 1; sheet && got > 0;) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == u"row"_s)
            ++rows;
        if (token == QXmlStreamReader::Invalid && (got = zip_fread(sheet, chunk.data(), zip_uint64_t(chunk.size()))) > 0)
            xml.addData(chunk.left(got));
    }
    if (sheet)
        zip_fclose(sheet);
    if (archive)
        zip_discard(archive);
    return rows;
}

// While the import is measured the archive's own employees carry this before their 编号, so that
// every row of the workbook is a new employee; the rows added are removed after every run.
const QString kMoved = u"bench-"_s;

void removeImported()
{
    sqlite3* db = Engine::open();
    Engine::exec(db, "DELETE FROM 基础档案表 WHERE 编号 NOT LIKE 'bench-%'");
    Engine::close(db);
}

// Importing the archive's export as new employees (read, checked against the archive, written in
// one transaction) against the engine inserting the same rows, held in memory, with one prepared
// statement in one transaction.
Operation archiveImport(const BenchContext& context, const QString& workbook)
{
    // The engine's rows in one buffer with each cell's place: a few large blocks, given back to the
    // system when dropped, so that the headless command's child does not start from a big process
    // (a forked child's peak counts what its parent held).
    struct Rows {
        QByteArray text;
        std::vector<std::pair<int, int>> cells; // offset, length; kExportedColumns a row
        std::size_t size() const { return cells.size() / kExportedColumns; }
    };
    auto rows = std::make_shared<Rows>();
    const QString columns = kExported.mid(7, kExported.indexOf(u" FROM "_s) - 7);
    Operation op;
    op.name = u"archive import"_s;
    op.target = 3.0;
    op.pairs = 3;
    op.prepare = [=] {
        if (!QFileInfo::exists(workbook))
            ArchiveExport::write(u"全部"_s, workbook, QDateTime::currentDateTime());
        sqlite3* db = Engine::open();
        Engine::Statement select(db, kExported);
        while (select.step()) {
            for (int c = 0; c < kExportedColumns; ++c) {
                // 建档人: the importing operator.
                const bool creator = c == kExportedColumns - 1;
                const QByteArrayView cell =
                    creator ? QByteArrayView(DemoCompany::kOperator)
                            : QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(select.handle(), c)),
                                             sqlite3_column_bytes(select.handle(), c));
                rows->cells.emplace_back(int(rows->text.size()), int(cell.size()));
                rows->text.append(cell);
            }
        }
        Engine::exec(db, "UPDATE 基础档案表 SET 编号 = 'bench-' || 编号");
        Engine::close(db);
    };
    op.project = [=] {
        const ArchiveImportSheet::Layout layout = ArchiveImportSheet::open(workbook);
        const ArchiveImportSheet::Outcome outcome =
            ArchiveImportSheet::run(layout, {}, QString::fromLatin1(DemoCompany::kOperator));
        if (outcome.result.added != int(rows->size()))
            std::fprintf(stderr, "archive import: %d added, %d refused of %zu\n", outcome.result.added,
                         outcome.result.refused, rows->size());
    };
    op.engine = [=] {
        sqlite3* db = Engine::open();
        Engine::exec(db, "BEGIN IMMEDIATE");
        {
            QStringList marks;
            for (int c = 0; c < kExportedColumns; ++c)
                marks << u"?"_s;
            Engine::Statement insert(db, u"INSERT INTO 基础档案表 (%1) VALUES (%2)"_s.arg(columns, marks.join(u',')));
            for (std::size_t row = 0; row < rows->size(); ++row) {
                for (int c = 0; c < kExportedColumns; ++c) {
                    const auto& [offset, length] = rows->cells[row * kExportedColumns + std::size_t(c)];
                    sqlite3_bind_text(insert.handle(), c + 1, rows->text.constData() + offset, length, SQLITE_STATIC);
                }
                insert.step();
                insert.reset();
            }
        }
        Engine::exec(db, "COMMIT");
        Engine::close(db);
    };
    op.afterEach = [](bool) { removeImported(); };
    op.check = [=] {
        *rows = {}; // the engine is done
        // The import once more; what it wrote against the archive's own rows.
        ArchiveImportSheet::run(ArchiveImportSheet::open(workbook), {}, QString::fromLatin1(DemoCompany::kOperator));
        Checksum imported, expected;
        const QString fields = columns.left(columns.lastIndexOf(u", 建档人"_s)); // 编号 … 备注
        const QByteArray cells(kExportedColumns - 1, 't');
        Engine::read({u"SELECT %1 FROM 基础档案表 WHERE 编号 NOT LIKE 'bench-%' ORDER BY 编号, zgid"_s.arg(fields), {}, cells},
                     &imported);
        Engine::read({u"SELECT substr(编号, 7), %1 FROM 基础档案表 WHERE 编号 LIKE 'bench-%' ORDER BY 编号, zgid"_s.arg(
                          fields.mid(fields.indexOf(u',') + 2)),
                      {}, cells},
                     &expected);
        removeImported();
        return expected.rows() == 0 ? u"no rows to compare"_s : imported.differenceFrom(expected);
    };
    op.processPeak = [=] {
        const double peak = headlessPeak(context, {u"--import"_s, u"archive"_s, workbook});
        removeImported();
        return peak;
    };
    op.finish = [=] {
        sqlite3* db = Engine::open();
        Engine::exec(db, "UPDATE 基础档案表 SET 编号 = substr(编号, 7) WHERE 编号 LIKE 'bench-%'");
        Engine::close(db);
    };
    return op;
}

} // namespace

std::vector<Operation> archiveOperations(const BenchContext& context)
{
    std::vector<Operation> operations{openArchive()};
    operations.push_back(listOperation(u"list of everyone"_s, [] { return ArchiveDb::loadList(ArchiveDb::listOfType(u"全部"_s)); },
                              {kList + kByNumber, {}, kListCells}));
    operations.push_back(listOperation(u"name search"_s, [] { return ArchiveDb::loadList(ArchiveDb::listByName(u"明"_s)); },
                              {kList + u" WHERE 姓名 LIKE ? ESCAPE '\\'"_s + kByNumber, {u"%明%"_s}, kListCells}));

    const Engine::Read exported{kExported + kByNumber, {}, QByteArray(kExportedColumns, 't')};
    const QString workbook = context.workDir + u"/archive.xlsx"_s;
    Operation archiveExport;
    archiveExport.name = u"archive export"_s;
    archiveExport.target = 2.0;
    archiveExport.project = [=] { ArchiveExport::write(u"全部"_s, workbook, QDateTime::currentDateTime()); };
    archiveExport.engine = [=] { Engine::read(exported); };
    archiveExport.check = [=] {
        Checksum expected;
        Engine::read(exported, &expected);
        return Checks::ofWorksheet(workbook, kExportHeadings, kExportedColumns).differenceFrom(expected);
    };
    archiveExport.processPeak = [=] { return headlessPeak(context, headlessExport(u"archive export"_s, context)); };
    operations.push_back(archiveExport);

    // Reading that workbook as an import does, every cell, against inflating its worksheet and
    // only tokenising the XML.
    Operation readBack;
    readBack.name = u"read workbook"_s;
    readBack.prepare = [=] {
        if (!QFileInfo::exists(workbook))
            ArchiveExport::write(u"全部"_s, workbook, QDateTime::currentDateTime());
    };
    readBack.project = [=] {
        Workbook::SheetReader reader(workbook);
        reader.findHeading(kExportHeadings);
        Workbook::SheetRow row;
        qint64 filled = 0;
        while (reader.readRow(row))
            for (const Workbook::SheetCell& cell : row.cells)
                filled += !cell.asText().isEmpty();
        if (filled == 0)
            std::abort(); // never: keeps the reading from being optimised away
    };
    readBack.engine = [=] { scanWorksheet(workbook); };
    readBack.check = [=] {
        Checksum expected;
        Engine::read(exported, &expected);
        return importedCells(workbook).differenceFrom(expected);
    };
    operations.push_back(readBack);
    operations.push_back(archiveImport(context, workbook));
    return operations;
}
