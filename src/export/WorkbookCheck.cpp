/*
 * Keeps worksheet names within the rules spreadsheet programs enforce and reads a finished
 * workbook back as such a program would. sheetName turns any wanted name into a valid one unique
 * within the caller's set, case-insensitively, and isValidSheetName tests the same rules. verify
 * streams the written zip entry by entry, checks each XML part for well-formedness and parses only
 * the small structural parts, then checks content types, the main workbook part and each
 * worksheet's name and target, throwing ExportError at the first problem.
 */
#include "export/WorkbookTemplate.h"

#include "export/XmlCheck.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace Workbook {
namespace {

constexpr qsizetype kSheetNameUnits = 31; // UTF-16 units, as spreadsheet programs count

// Control characters, the seven characters :\/?*[] and the noncharacters U+FFFE and U+FFFF may not
// appear in a sheet name.
bool forbiddenInSheetName(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u":\\/?*[]").contains(c) || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF;
}

// The longest start of `text` of at most `units` UTF-16 units that ends between two characters as
// a reader sees them (never inside a surrogate pair or a combined character).
QString cutOnCharacters(const QString& text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    // Walks grapheme boundaries and keeps the last one within the limit; if the first character
    // alone is longer than units, cut stays 0 and the result is empty.
    for (qsizetype at = characters.toNextBoundary(); at > 0 && at <= units; at = characters.toNextBoundary())
        cut = at;
    return text.left(cut);
}

// Sheet names are compared after case folding, so Sheet and SHEET count as one name.
QString folded(const QString& name)
{
    return name.toCaseFolded();
}

// A target starting with / is relative to the package root; otherwise it is joined to base and
// cleaned, so xl plus worksheets/sheet1.xml gives xl/worksheets/sheet1.xml and ../ steps are
// resolved.
QString resolvePart(const QString& base, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(base.isEmpty() ? target : base + u'/' + target);
}

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// The relationships part of a part: xl/workbook.xml → xl/_rels/workbook.xml.rels.
QString relsOf(const QString& part)
{
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + u"_rels/"_s + file + u".rels"_s;
}

} // namespace

bool isValidSheetName(const QString& name)
{
    // Empty, longer than 31 units, starting or ending with an apostrophe, or History in any case:
    // each is refused before the characters are looked at.
    if (name.isEmpty() || name.size() > kSheetNameUnits || name.startsWith(u'\'') || name.endsWith(u'\'') ||
        name.compare(u"History"_s, Qt::CaseInsensitive) == 0)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (forbiddenInSheetName(c))
            return false;
        // A high surrogate must be followed by a low one and the pair is stepped over together; a
        // lone low surrogate is refused.
        if (c.isHighSurrogate()) {
            if (i + 1 >= name.size() || !name.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

QString sheetName(const QString& wanted, QSet<QString>& used, const QString& fallback)
{
    QString name;
    name.reserve(wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QChar c = wanted.at(i);
        // Surrogate pairs are copied whole; a forbidden character or lone surrogate becomes an
        // underscore, e.g. Q1/Q2 becomes Q1_Q2.
        if (c.isHighSurrogate() && i + 1 < wanted.size() && wanted.at(i + 1).isLowSurrogate()) {
            name += c;
            name += wanted.at(++i);
        } else {
            name += (forbiddenInSheetName(c) || c.isSurrogate()) ? QChar(u'_') : c;
        }
    }
    // Apostrophes are stripped from both ends repeatedly, so ''a'' becomes a.
    while (name.startsWith(u'\'') || name.endsWith(u'\''))
        name = (name.startsWith(u'\'') ? name.mid(1) : name.chopped(1));
    // Trimming before the cut lets the limit count only kept characters; trimming after drops a
    // blank the cut left at the end.
    name = cutOnCharacters(name.trimmed(), kSheetNameUnits).trimmed();
    if (name.isEmpty() || !isValidSheetName(name))
        name = fallback;
    QString unique = name;
    // Numbering starts at 2: with Sheet taken the next is Sheet (2), then Sheet (3); the base is
    // shortened first so name and suffix together still fit 31 units.
    for (int n = 2; used.contains(folded(unique)); ++n) {
        const QString suffix = u" (%1)"_s.arg(n);
        unique = cutOnCharacters(name, kSheetNameUnits - suffix.size()).trimmed() + suffix;
    }
    used.insert(folded(unique));
    return unique;
}

void verify(const QString& path, const QSet<QString>& checkedWhileWritten)
{
    // Every part read as a spreadsheet program reads it, entry by entry so a long worksheet never
    // lies whole in memory: XML parts well-formed, the package's parts typed, the workbook's
    // worksheets named validly and uniquely, each one a part of the package. A part checked as it
    // was written is not read again.
    QSet<QString> parts;
    QHash<QString, QString> typedExtensions; // extension → type
    QSet<QString> typedParts;
    QHash<QString, QHash<QString, QString>> relationships; // rels part → id → target part
    QString mainPart;
    QHash<QString, QList<std::pair<QString, QString>>> sheetsOf; // workbook part → (name, relationship id)
    QString problem;

    QString current;
    std::unique_ptr<XmlCheck> check;
    QByteArray structure; // a small part whose content matters beyond being well-formed
    // Whether the current part's bytes are kept in structure for readStructure.
    bool keepStructure = false;
    // Parses the kept bytes of the part named by current: Default and Override of
    // [Content_Types].xml, internal Relationship elements of any .rels part, and sheet elements of
    // any other part.
    auto readStructure = [&] {
        QXmlStreamReader reader(structure);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = reader.attributes();
            // Extensions are lower-cased here and at lookup, so .XML and .xml match one Default.
            if (current == u"[Content_Types].xml"_s) {
                if (reader.name() == u"Default"_s)
                    typedExtensions.insert(attributes.value(u"Extension"_s).toString().toLower(),
                                           attributes.value(u"ContentType"_s).toString());
                else if (reader.name() == u"Override"_s)
                    typedParts.insert(resolvePart({}, attributes.value(u"PartName"_s).toString()));
            } else if (current.endsWith(u".rels"_s) && reader.name() == u"Relationship"_s) {
                if (attributes.value(u"TargetMode"_s) == u"External"_s)
                    continue;
                // A rels part's targets are relative to the folder holding its _rels folder: for
                // xl/_rels/workbook.xml.rels, worksheets/sheet1.xml resolves to
                // xl/worksheets/sheet1.xml; for _rels/.rels the base is empty.
                const QString target =
                    resolvePart(folderOf(folderOf(current)), attributes.value(u"Target"_s).toString());
                relationships[current].insert(attributes.value(u"Id"_s).toString(), target);
                // The package relationship whose type ends in /officeDocument names the main
                // workbook part.
                if (current == u"_rels/.rels"_s && attributes.value(u"Type"_s).endsWith(u"/officeDocument"_s))
                    mainPart = target;
            } else if (reader.name() == u"sheet"_s) {
                QString id;
                // The relationship id is matched by local name, whatever prefix its namespace has
                // in this part.
                for (const QXmlStreamAttribute& a : attributes)
                    if (a.name() == u"id"_s)
                        id = a.value().toString();
                sheetsOf[current].append({attributes.value(u"name"_s).toString(), id});
            }
        }
    };
    // Ends the part being checked: false, with problem set, when its XML was malformed; otherwise
    // parses the kept structure and clears the state for the next part. With no part open it just
    // returns true.
    auto finishPart = [&]() -> bool {
        if (!check)
            return true;
        if (!check->finish()) {
            problem = u"部件 %1 不是格式正确的 XML（%2）"_s.arg(current, check->error());
            return false;
        }
        if (keepStructure)
            readStructure();
        check.reset();
        structure.clear();
        return true;
    };
    bool read = false;
    try {
        read = Zip::readStreamed(
            path,
            [&](const QString& name) {
                // Each new entry first finishes the previous part, so a malformed part stops the
                // stream before the next one is read.
                if (!finishPart())
                    return Zip::Next::Stop;
                current = name;
                parts.insert(name);
                const QString lower = name.toLower();
                // Parts checked while written and parts that are not XML are only listed, not
                // read.
                if (checkedWhileWritten.contains(name) || !(lower.endsWith(u".xml"_s) || lower.endsWith(u".rels"_s)))
                    return Zip::Next::Skip;
                check = std::make_unique<XmlCheck>();
                // Worksheets can be long, so their bytes only go to the checker; every other XML
                // part is kept whole for readStructure.
                keepStructure = lower.endsWith(u".rels"_s) || name == u"[Content_Types].xml"_s ||
                                !lower.contains(u"worksheets/"_s);
                return Zip::Next::Read;
            },
            [&](QByteArrayView piece) {
                check->feed(piece);
                if (keepStructure)
                    structure += piece;
                return true;
            });
    } catch (const Zip::Unreadable& e) {
        // An unreadable zip is reported as the problem, through the same ExportError below.
        problem = e.message();
    }
    // The last part has no following entry to finish it, so it is finished here.
    if (!read || !finishPart())
        throw ExportError(u"写出的工作簿无法被电子表格程序读取：%1"_s.arg(problem));
    // Only the main workbook's sheets count; sheet elements found in other parts are ignored.
    const QList<std::pair<QString, QString>> sheets = sheetsOf.value(mainPart);

    auto fail = [](const QString& why) { throw ExportError(u"写出的工作簿无法被电子表格程序读取：%1"_s.arg(why)); };
    if (!parts.contains(u"[Content_Types].xml"_s))
        fail(u"缺少 [Content_Types].xml"_s);
    if (mainPart.isEmpty() || !parts.contains(mainPart))
        fail(u"缺少工作簿部件"_s);
    // Every part needs a content type, from its own Override or its extension's Default; folder
    // entries ending in / and [Content_Types].xml itself are exempt.
    for (const QString& part : std::as_const(parts)) {
        if (part.endsWith(u'/') || part == u"[Content_Types].xml"_s)
            continue;
        const QString extension = part.mid(part.lastIndexOf(u'.') + 1).toLower();
        if (!typedParts.contains(part) && !typedExtensions.contains(extension))
            fail(u"部件 %1 没有内容类型"_s.arg(part));
    }
    QSet<QString> names;
    // Sheet ids are looked up only among the main part's relationships; an id missing there gives
    // an empty target, reported as missing content.
    const QHash<QString, QString> targets = relationships.value(relsOf(mainPart));
    if (sheets.isEmpty())
        fail(u"工作簿中没有工作表"_s);
    for (const auto& [name, id] : sheets) {
        if (!isValidSheetName(name))
            fail(u"工作表名称“%1”无效"_s.arg(name));
        // Duplicates are found case-insensitively, the same rule sheetName keeps.
        if (names.contains(folded(name)))
            fail(u"工作表名称“%1”重复"_s.arg(name));
        names.insert(folded(name));
        const QString target = targets.value(id);
        if (target.isEmpty() || !parts.contains(target))
            fail(u"工作表“%1”的内容缺失"_s.arg(name));
    }
}

} // namespace Workbook
