/*
 * Fills cells of an existing .xlsx or .xltx workbook without rebuilding it. open() reads every
 * .xml and .rels part of the zip into m_entries, finds the workbook, its sheets and its shared
 * strings through the relationship parts, and indexes each worksheet's stored cells. cellText()
 * shows edits first and stored values otherwise, while setNumber() and setText() record edits for
 * the current sheet. saveAs() rewrites through XmlRewriter only the parts that must change: edited
 * worksheets, the workbook's calculation settings, the workbook relationships and the content
 * types. Those parts replace theirs in a byte copy of the template, which ReplacingFile then hands
 * to the target.
 */
#include "XlsxTemplate.h"

#include "CellRange.h"
#include "CellValue.h"
#include "ReplacingFile.h"
#include "ZipPackage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

// saveAs() swaps the template main-part type for the workbook one in [Content_Types].xml when the
// target name ends in .xlsx.
const QString templateType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"_s;
const QString workbookType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"_s;

QString attribute(const QXmlStreamReader &r, QStringView qualifiedName)
{
    // Readers here run without namespace processing, so names are matched with their prefix as
    // written, e.g. "r:id". An absent attribute gives an empty string.
    for (const QXmlStreamAttribute &a : r.attributes())
        if (a.qualifiedName() == qualifiedName)
            return a.value().toString();
    return {};
}

// Relationship targets are relative to the folder of the part that owns them, or absolute from the root.
QString resolveTarget(const QString &baseFolder, const QString &target)
{
    // For example, worksheets/sheet1.xml from folder xl gives xl/worksheets/sheet1.xml. ../media/x
    // from xl/worksheets gives xl/media/x through cleanPath. /xl/styles.xml loses its leading
    // slash to match zip entry names.
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + u'/' + target);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    // For example, xl/workbook.xml gives xl/_rels/workbook.xml.rels, and a part at the root, with
    // no folder, gives _rels/name.rels.
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + u"_rels/"_s + file + u".rels"_s;
}

struct Relationship
{
    QString id;
    QString type;
    QString target; // resolved
};

std::vector<Relationship> readRelationships(const QByteArray &xml, const QString &baseFolder)
{
    std::vector<Relationship> rels;
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship"_s) {
            // External targets are not parts of the package, so they are skipped. Broken XML ends
            // the loop, and the relationships read so far are returned.
            if (attribute(r, u"TargetMode") == u"External"_s)
                continue;
            rels.push_back(
                {attribute(r, u"Id"), attribute(r, u"Type"), resolveTarget(baseFolder, attribute(r, u"Target"))});
        }
    }
    return rels;
}

// Text that XML 1.0 cannot carry is dropped rather than making the part unreadable.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out.append(c);
    return out;
}

// Copies one XML part token by token, keeping prefixes and namespace declarations exactly as written.
// The hook sees every start and end element first and returns true when it wrote (or dropped) it itself.
class XmlRewriter
{
public:
    using Hook = std::function<bool(QXmlStreamReader &, QXmlStreamWriter &)>;

    // Every token is copied unless the hook claims a start or end element. A hook that writes a
    // start element itself either writes its end too or leaves the end tag to copy(), which keeps
    // the writer's element stack in step. Errors are checked only after the loop, so on broken XML
    // *out holds a partial copy and false is returned.
    static bool run(const QByteArray &in, QByteArray *out, const Hook &hook, QString *error)
    {
        QXmlStreamReader r(in);
        r.setNamespaceProcessing(false);
        QXmlStreamWriter w(out);
        while (!r.atEnd()) {
            r.readNext();
            if ((r.isStartElement() || r.isEndElement()) && hook(r, w))
                continue;
            copy(r, w);
        }
        if (r.hasError()) {
            *error = r.errorString();
            return false;
        }
        return true;
    }

    static void copy(QXmlStreamReader &r, QXmlStreamWriter &w)
    {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartDocument:
            // The declaration keeps the version, with 1.0 by default, and the standalone flag. The
            // encoding is not copied, because the writer produces UTF-8.
            if (r.isStandaloneDocument())
                w.writeStartDocument(r.documentVersion().isEmpty() ? u"1.0"_s : r.documentVersion().toString(), true);
            else
                w.writeStartDocument(r.documentVersion().isEmpty() ? u"1.0"_s : r.documentVersion().toString());
            break;
        case QXmlStreamReader::StartElement:
            w.writeStartElement(r.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : r.attributes())
                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            w.writeEndElement();
            break;
        default:
            w.writeCurrentToken(r);
            break;
        }
    }

    // Skips the current element with everything inside it.
    static void drop(QXmlStreamReader &r) { r.skipCurrentElement(); }
};

} // namespace

bool XlsxTemplate::fail(const QString &message)
{
    // Always returns false, so callers can return fail(...) directly.
    m_error = message;
    return false;
}

QByteArray XlsxTemplate::entry(const QString &name) const
{
    const auto it = m_entries.find(name);
    // A part that was not loaded reads as empty, which the XML readers here take as no content.
    return it == m_entries.end() ? QByteArray() : it->second;
}

bool XlsxTemplate::open(const QString &path)
{
    // Everything from an earlier open is reset. The absolute path is kept because saveAs() copies
    // the template file from m_path.
    m_path = QFileInfo(path).absoluteFilePath();
    m_error.clear();
    m_entries.clear();
    m_entryNames.clear();
    m_sharedStrings.clear();
    m_sheets.clear();
    m_current = 0;

    ZipPackage zip;
    if (!zip.open(path, false))
        return fail(u"Файл %1 не открывается как книга Excel (.xlsx, .xltx)"_s.arg(path));
    m_entryNames = zip.entryNames();
    // The small parts are read now; they are all that filling needs.
    bool ok = true;
    for (const QString &name : std::as_const(m_entryNames)) {
        // Only .xml and .rels parts are loaded. Every other entry stays in the zip and reaches the
        // output through the file copy in saveAs().
        if (!name.endsWith(u".xml"_s) && !name.endsWith(u".rels"_s))
            continue;
        if (!zip.read(name, &m_entries[name])) {
            ok = fail(zip.errorString());
            break;
        }
    }
    if (!ok)
        return false;
    // The order matters: readWorkbook() fills m_sheets and the '#sharedStrings' key that
    // readSharedStrings() reads, and only then are the worksheets indexed.
    if (!readWorkbook() || !readSharedStrings())
        return false;
    for (Worksheet &sheet : m_sheets)
        if (!readWorksheet(sheet))
            return false;
    return true;
}

bool XlsxTemplate::readWorkbook()
{
    QString workbookPart = u"xl/workbook.xml"_s;
    // The package relationships name the main document, and the last officeDocument relationship
    // wins. Without one, xl/workbook.xml is tried.
    for (const Relationship &rel : readRelationships(entry(u"_rels/.rels"_s), QString()))
        if (rel.type.endsWith(u"/officeDocument"_s))
            workbookPart = rel.target;
    if (!m_entries.count(workbookPart))
        return fail(u"В файле %1 нет книги Excel"_s.arg(m_path));
    // The resolved path is kept under the pseudo-entry '#workbook' for saveAs() to find again.
    m_entries[u"#workbook"_s] = workbookPart.toUtf8();

    const auto rels = readRelationships(entry(relsOf(workbookPart)), folderOf(workbookPart));
    QXmlStreamReader r(entry(workbookPart));
    r.setNamespaceProcessing(false);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"sheet"_s)
            continue;
        // Each <sheet> is matched to a worksheet relationship by its r:id, so sheets of other
        // relationship types are left out. Sheets keep workbook order, which is the order of the
        // indexes used by setCurrentSheet().
        const QString id = attribute(r, u"r:id");
        for (const Relationship &rel : rels)
            if (rel.id == id && rel.type.endsWith(u"/worksheet"_s))
                m_sheets.push_back({attribute(r, u"name"), rel.target, {}, {}});
    }
    if (r.hasError())
        return fail(u"Книга %1 повреждена: %2"_s.arg(m_path, r.errorString()));
    if (m_sheets.empty())
        return fail(u"В книге %1 нет листов"_s.arg(m_path));
    for (const Relationship &rel : rels)
        if (rel.type.endsWith(u"/sharedStrings"_s))
            m_entries[u"#sharedStrings"_s] = rel.target.toUtf8();
    return true;
}

bool XlsxTemplate::readSharedStrings()
{
    const QString part = QString::fromUtf8(entry(u"#sharedStrings"_s));
    // With no shared strings relationship the part name is empty and the table stays empty.
    if (part.isEmpty())
        return true;
    QXmlStreamReader r(entry(part));
    r.setNamespaceProcessing(false);
    QString current;
    // Texts inside <rPh> are phonetic runs, not part of the string, so a <t> counts only when no
    // rPh is open. Rich-text runs each add their <t>, e.g. runs "Hel" and "lo" give "Hello".
    int phonetic = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"si"_s)
                current.clear();
            else if (r.name() == u"rPh"_s)
                ++phonetic;
            else if (r.name() == u"t"_s && phonetic == 0)
                current += r.readElementText();
        } else if (r.isEndElement()) {
            // Strings are appended in <si> order, so a cell of type s with value 3 shows
            // m_sharedStrings[3].
            if (r.name() == u"si"_s)
                m_sharedStrings.append(current);
            else if (r.name() == u"rPh"_s)
                --phonetic;
        }
    }
    if (r.hasError())
        return fail(u"Книга %1 повреждена: %2"_s.arg(m_path, r.errorString()));
    return true;
}

bool XlsxTemplate::readWorksheet(Worksheet &sheet)
{
    if (!m_entries.count(sheet.entry))
        return fail(u"В книге %1 нет листа %2"_s.arg(m_path, sheet.name));
    QXmlStreamReader r(entry(sheet.entry));
    r.setNamespaceProcessing(false);
    // Rows and cells without a readable r follow the previous one. A bare <row> is the next row,
    // and a bare <c> is the next column, e.g. after C5 a bare <c> is D5.
    int row = 0;
    int col = 0;
    Key key;
    StoredCell *cell = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"row"_s) {
            const int given = attribute(r, u"r").toInt();
            row = given > 0 ? given : row + 1;
            col = 0;
        } else if (r.name() == u"c"_s) {
            int refRow = 0;
            int refCol = 0;
            if (CellRange::parseCell(attribute(r, u"r"), &refRow, &refCol)) {
                row = refRow;
                col = refCol;
            } else {
                ++col;
            }
            key = {row, col};
            // Every <c> gets an entry keyed (row, column), even an empty one, and its t attribute
            // is kept as the type, which is empty for plain numbers.
            cell = &sheet.cells[key];
            cell->type = attribute(r, u"t");
        } else if (cell && r.name() == u"v"_s) {
            cell->value = r.readElementText();
        } else if (cell && r.name() == u"t"_s) {
            cell->inlineText += r.readElementText();
        } else if (cell && r.name() == u"f"_s && !attribute(r, u"ref").isEmpty()) {
            // A shared or array formula spreading from this cell: writing it would orphan the others.
            cell->type += u"#spread"_s;
        }
    }
    if (r.hasError())
        return fail(u"Лист %1 книги %2 поврежден: %3"_s.arg(sheet.name, m_path, r.errorString()));
    return true;
}

QStringList XlsxTemplate::sheetNames() const
{
    QStringList names;
    for (const Worksheet &s : m_sheets)
        names.append(s.name);
    return names;
}

bool XlsxTemplate::setCurrentSheet(int index)
{
    // An index out of range leaves the current sheet unchanged and returns false.
    if (index < 0 || index >= int(m_sheets.size()))
        return false;
    m_current = index;
    return true;
}

bool XlsxTemplate::setCurrentSheet(const QString &name)
{
    // Names compare without regard to case, and the first match wins.
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return setCurrentSheet(int(i));
    return false;
}

QString XlsxTemplate::cellText(int row, int col) const
{
    if (m_sheets.empty())
        return {};
    // Everything reads from the current sheet. An edit takes precedence over the stored cell, and
    // numbers from both go through CellValue::formatNumber, so they look alike.
    const Worksheet &sheet = m_sheets[size_t(m_current)];
    const auto edit = sheet.edits.find({row, col});
    if (edit != sheet.edits.end())
        return edit->second.isNumber ? CellValue::formatNumber(edit->second.number) : edit->second.text;
    const auto it = sheet.cells.find({row, col});
    if (it == sheet.cells.end())
        return {};
    const StoredCell &c = it->second;
    // Only the part before '#' is the stored type, so a str cell marked as a spreading formula
    // still reads as text.
    const QString type = c.type.section(u'#', 0, 0);
    if (type == u"s"_s) {
        bool ok = false;
        const int index = c.value.toInt(&ok);
        // A value that is not a number, or an index outside the table, gives an empty text.
        return ok && index >= 0 && index < m_sharedStrings.size() ? m_sharedStrings.at(index) : QString();
    }
    if (type == u"inlineStr"_s)
        return c.inlineText;
    // Logical cells store 1 or 0, and anything other than 1 reads as FALSE.
    if (type == u"b"_s)
        return c.value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
    // Errors and formula strings are shown as stored. Other values are formatted as numbers when
    // they parse, and shown raw when they do not.
    if (type == u"e"_s || type == u"str"_s || c.value.isEmpty())
        return c.value;
    bool ok = false;
    const double number = c.value.toDouble(&ok);
    return ok ? CellValue::formatNumber(number) : c.value;
}

void XlsxTemplate::setNumber(int row, int col, double value)
{
    // With no sheets open, or a position outside 1..MaxRows and 1..MaxColumns, nothing happens. A
    // new edit replaces any earlier edit of the same cell in the current sheet.
    if (m_sheets.empty() || row < 1 || col < 1 || row > MaxRows || col > MaxColumns)
        return;
    Edit &e = m_sheets[size_t(m_current)].edits[{row, col}];
    e.isNumber = true;
    e.number = value;
    e.text.clear();
}

void XlsxTemplate::setText(int row, int col, const QString &text)
{
    if (m_sheets.empty() || row < 1 || col < 1 || row > MaxRows || col > MaxColumns)
        return;
    Edit &e = m_sheets[size_t(m_current)].edits[{row, col}];
    e.isNumber = false;
    e.text = text;
}

bool XlsxTemplate::saveAs(const QString &path)
{
    // Without an open template there are no sheets, so nothing can be saved.
    if (m_sheets.empty())
        return fail(u"Шаблон не открыт"_s);

    std::vector<std::pair<QString, QByteArray>> replaced;
    QString xmlError;

    for (const Worksheet &sheet : m_sheets) {
        if (sheet.edits.empty())
            continue;
        // All edits of a sheet are checked before it is rewritten. Filling the first cell of a
        // shared or array formula fails the save before any file is created.
        for (const auto &[key, edit] : sheet.edits) {
            const auto it = sheet.cells.find(key);
            if (it != sheet.cells.end() && it->second.type.endsWith(u"#spread"_s))
                return fail(u"Ячейка %1 листа %2 начинает общую формулу шаблона и не может быть заполнена"_s.arg(
                    CellRange::cell(key.first, key.second).toA1(), sheet.name));
        }
        // Rewrites <sheetData>: edited cells replace theirs (keeping the style), new cells and rows go in
        // row and column order.
        QByteArray out;
        QString prefix;
        // pending walks the edits once, and the merge with the template's rows relies on edits
        // iterating in ascending (row, column) order.
        auto pending = sheet.edits.begin();
        int currentRow = 0;
        bool inSheetData = false;
        bool inRow = false;

        // Numbers are written with 17 significant digits so they read back as the same double,
        // e.g. 0.1 as 0.10000000000000001. Texts become inline strings, so the shared string table
        // is left untouched. A style is passed only when an existing cell is replaced.
        auto emitCell = [&](QXmlStreamWriter &w, int row, int col, const Edit &edit, const QString &style) {
            w.writeStartElement(prefix + u"c"_s);
            w.writeAttribute(u"r"_s, CellRange::cell(row, col).toA1());
            if (!style.isEmpty())
                w.writeAttribute(u"s"_s, style);
            if (edit.isNumber) {
                w.writeTextElement(prefix + u"v"_s, QString::number(edit.number, 'g', 17));
            } else {
                w.writeAttribute(u"t"_s, u"inlineStr"_s);
                w.writeStartElement(prefix + u"is"_s);
                w.writeStartElement(prefix + u"t"_s);
                w.writeAttribute(u"xml:space"_s, u"preserve"_s);
                w.writeCharacters(xmlSafe(edit.text));
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        };
        // Pending cells of the current row before column limit (or all of the row when limit is 0).
        auto flushCells = [&](QXmlStreamWriter &w, int row, int limit) {
            // For example, with edits at B3 and D3 and a template cell C3, reaching C3 with limit
            // 3 writes B3 and leaves D3 pending.
            while (pending != sheet.edits.end() && pending->first.first == row &&
                   (limit == 0 || pending->first.second < limit)) {
                emitCell(w, row, pending->first.second, pending->second, QString());
                ++pending;
            }
        };
        // Whole new rows before row limit (or all remaining when limit is 0).
        auto flushRows = [&](QXmlStreamWriter &w, int limit) {
            // For example, with edits in rows 2 and 4 and the template's first row being 3,
            // reaching row 3 writes a new row 2 with its cells; row 4 waits for a later row or for
            // the end of sheetData.
            while (pending != sheet.edits.end() && (limit == 0 || pending->first.first < limit)) {
                const int row = pending->first.first;
                w.writeStartElement(prefix + u"row"_s);
                w.writeAttribute(u"r"_s, QString::number(row));
                flushCells(w, row, 0);
                w.writeEndElement();
            }
        };

        int implicitCol = 0;
        const bool ok = XmlRewriter::run(
            entry(sheet.entry), &out,
            [&](QXmlStreamReader &r, QXmlStreamWriter &w) {
                const QStringView name = r.name();
                if (r.isStartElement()) {
                    if (name == u"sheetData"_s) {
                        const QString q = r.qualifiedName().toString();
                        // The prefix of sheetData, e.g. "x:" or nothing, is reused for every
                        // element written, so new cells carry the document's own prefix.
                        prefix = q.left(q.size() - name.size());
                        inSheetData = true;
                        return false;
                    }
                    if (inSheetData && !inRow && name == u"row"_s) {
                        const int given = attribute(r, u"r").toInt();
                        currentRow = given > 0 ? given : currentRow + 1;
                        implicitCol = 0;
                        // Edited rows above this one that the template lacks are written first,
                        // which keeps rows in ascending order.
                        flushRows(w, currentRow);
                        // The span hint would no longer cover the new cells.
                        w.writeStartElement(r.qualifiedName().toString());
                        for (const QXmlStreamAttribute &a : r.attributes())
                            if (a.qualifiedName() != u"spans"_s)
                                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
                        inRow = true;
                        return true;
                    }
                    if (inRow && name == u"c"_s) {
                        int row = 0;
                        int col = 0;
                        // A cell without a readable reference is the column after the previous
                        // cell of the row.
                        if (!CellRange::parseCell(attribute(r, u"r"), &row, &col))
                            col = implicitCol + 1;
                        implicitCol = col;
                        flushCells(w, currentRow, col);
                        // An edit of this very cell replaces it and keeps its s style. drop()
                        // consumes the old cell's contents and its end tag, so none of it reaches
                        // the output.
                        if (pending != sheet.edits.end() && pending->first == std::make_pair(currentRow, col)) {
                            emitCell(w, currentRow, col, pending->second, attribute(r, u"s"));
                            ++pending;
                            XmlRewriter::drop(r);
                            return true;
                        }
                        return false;
                    }
                    return false;
                }
                // End elements.
                if (inRow && name == u"row"_s) {
                    // Edits still pending for this row go in before it closes. The writer closes
                    // the row itself because its start was written by the hook.
                    flushCells(w, currentRow, 0);
                    inRow = false;
                    w.writeEndElement();
                    return true;
                }
                if (inSheetData && name == u"sheetData"_s) {
                    // Edits below the last template row become new rows at the end of sheetData.
                    flushRows(w, 0);
                    inSheetData = false;
                    w.writeEndElement();
                    return true;
                }
                return false;
            },
            &xmlError);
        if (!ok)
            return fail(u"Лист %1 шаблона поврежден: %2"_s.arg(sheet.name, xmlError));
        replaced.emplace_back(sheet.entry, out);
    }

    // Formulas of the template are recomputed by the spreadsheet program when it opens the result.
    const QString workbookPart = QString::fromUtf8(entry(u"#workbook"_s));
    {
        QByteArray out;
        bool sawCalc = false;
        bool afterSheets = false;
        // depth counts open elements, so depth 2 is a direct child of the root, and the root's
        // prefix is taken at depth 1.
        int depth = 0;
        auto writeCalc = [&](QXmlStreamWriter &w, const QString &prefix) {
            w.writeEmptyElement(prefix + u"calcPr"_s);
            w.writeAttribute(u"fullCalcOnLoad"_s, u"1"_s);
            sawCalc = true;
        };
        QString prefix;
        const bool ok = XmlRewriter::run(
            entry(workbookPart), &out,
            [&](QXmlStreamReader &r, QXmlStreamWriter &w) {
                if (r.isStartElement()) {
                    ++depth;
                    const QString q = r.qualifiedName().toString();
                    if (depth == 1)
                        prefix = q.left(q.size() - r.name().size());
                    // An existing calcPr keeps its other attributes, gets fullCalcOnLoad set to 1,
                    // and its end tag is copied as usual.
                    if (depth == 2 && r.name() == u"calcPr"_s) {
                        w.writeStartElement(q);
                        for (const QXmlStreamAttribute &a : r.attributes())
                            if (a.qualifiedName() != u"fullCalcOnLoad"_s)
                                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
                        w.writeAttribute(u"fullCalcOnLoad"_s, u"1"_s);
                        sawCalc = true;
                        return true;
                    }
                    static const QStringList beforeCalc = {u"functionGroups"_s, u"externalReferences"_s,
                                                           u"definedNames"_s};
                    // Without calcPr, one is inserted before the first child after <sheets> that
                    // is not one of these three, so calcPr stays after them. For example, with
                    // sheets, definedNames and then oleSize, calcPr goes right before oleSize.
                    if (depth == 2 && afterSheets && !sawCalc && !beforeCalc.contains(r.name().toString()))
                        writeCalc(w, prefix);
                    return false;
                }
                --depth;
                if (depth == 1 && r.name() == u"sheets"_s)
                    afterSheets = true;
                // If nothing came after sheets, calcPr is written when the root closes. This runs
                // before copy() writes the root's end tag, so calcPr becomes its last child.
                if (depth == 0 && !sawCalc) {
                    writeCalc(w, prefix);
                }
                return false;
            },
            &xmlError);
        if (!ok)
            return fail(u"Книга шаблона повреждена: %1"_s.arg(xmlError));
        replaced.emplace_back(workbookPart, out);
    }

    // The calculation chain lists formula cells; a filled cell may no longer be one, so it goes and the
    // spreadsheet program rebuilds it.
    QString calcChain;
    for (const Relationship &rel : readRelationships(entry(relsOf(workbookPart)), folderOf(workbookPart)))
        if (rel.type.endsWith(u"/calcChain"_s))
            calcChain = rel.target;
    // Only a target ending in .xlsx gets the workbook content type; any other name keeps the
    // template's type.
    const bool asWorkbook = path.endsWith(u".xlsx"_s, Qt::CaseInsensitive);
    if (!calcChain.isEmpty()) {
        QByteArray out;
        const bool ok = XmlRewriter::run(
            entry(relsOf(workbookPart)), &out,
            [&](QXmlStreamReader &r, QXmlStreamWriter &) {
                // Only the calcChain relationship is dropped; the others are copied.
                if (r.isStartElement() && r.name() == u"Relationship"_s &&
                    attribute(r, u"Type").endsWith(u"/calcChain"_s)) {
                    XmlRewriter::drop(r);
                    return true;
                }
                return false;
            },
            &xmlError);
        if (!ok)
            return fail(u"Книга шаблона повреждена: %1"_s.arg(xmlError));
        replaced.emplace_back(relsOf(workbookPart), out);
    }
    {
        QByteArray out;
        // Override part names are absolute, so the paths get a leading slash, e.g.
        // xl/calcChain.xml is matched as /xl/calcChain.xml.
        const QString chainPart = u"/"_s + calcChain;
        const QString workbookName = u"/"_s + workbookPart;
        const bool ok = XmlRewriter::run(
            entry(u"[Content_Types].xml"_s), &out,
            [&](QXmlStreamReader &r, QXmlStreamWriter &w) {
                if (!r.isStartElement() || r.name() != u"Override"_s)
                    return false;
                const QString part = attribute(r, u"PartName");
                if (!calcChain.isEmpty() && part == chainPart) {
                    XmlRewriter::drop(r);
                    return true;
                }
                // Only an override of the workbook part that still has the template type is
                // rewritten, with the other attributes kept and its end tag copied.
                if (asWorkbook && part == workbookName && attribute(r, u"ContentType") == templateType) {
                    w.writeStartElement(r.qualifiedName().toString());
                    for (const QXmlStreamAttribute &a : r.attributes())
                        w.writeAttribute(a.qualifiedName().toString(),
                                         a.qualifiedName() == u"ContentType"_s ? workbookType : a.value().toString());
                    return true;
                }
                return false;
            },
            &xmlError);
        if (!ok)
            return fail(u"Книга шаблона повреждена: %1"_s.arg(xmlError));
        // Content types are always rewritten, even with nothing to change. All replaced parts
        // exist in memory before any file is created, so XML errors leave the target untouched.
        replaced.emplace_back(u"[Content_Types].xml"_s, out);
    }

    // The template is copied beside the target and changed there; the target appears only when whole.
    ReplacingFile target(path);
    QString failure;
    if (!target.create(&failure))
        return fail(failure);
    const QString partName = target.tempPath();
    {
        // The template is reread from disk and copied byte for byte, so parts that open() did not
        // load reach the output unchanged. The temporary copy is then changed in place.
        QFile source(m_path);
        QFile part(partName);
        if (!source.open(QIODevice::ReadOnly))
            return fail(u"Не удалось прочитать шаблон %1: %2"_s.arg(m_path, source.errorString()));
        if (!part.open(QIODevice::WriteOnly) || part.write(source.readAll()) < 0 || !part.flush())
            return fail(u"Не удалось записать файл %1: %2"_s.arg(path, part.errorString()));
    }

    ZipPackage zip;
    if (!zip.open(partName, true))
        return fail(zip.errorString());
    // Each rewritten part replaces its entry and the calcChain part is removed. commit() writes
    // the zip before the target is committed.
    for (const auto &[name, data] : replaced)
        if (!zip.replace(name, data))
            return fail(zip.errorString());
    if (!calcChain.isEmpty() && !zip.remove(calcChain))
        return fail(zip.errorString());
    if (!zip.commit())
        return fail(zip.errorString());

    if (!target.commit(&failure))
        return fail(failure);
    return true;
}

bool XlsxTemplate::openInSpreadsheetApp(const QString &path)
{
    // The path is made absolute before it becomes a file URL, and the result is whatever
    // QDesktopServices reports for opening it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace spreadsheet
