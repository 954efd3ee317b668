/*
 * Writes a sheet to .xlsx through libxlsxwriter into a temporary file from ReplacingFile, and
 * commits it to the target path only after every step has succeeded. save() writes column widths,
 * merges, cell contents and page setup in that order. FormatCache turns each distinct CellFormat
 * into one libxlsxwriter format. writeEntry() records the references of formula cells whose result
 * is a logical value or an error. After workbook_close(), when such cells exist, the worksheet
 * part is reopened as a zip and withResultTypes() writes their result types into the cell tags.
 */
#include "XlsxExporter.h"

#include "ReplacingFile.h"
#include "Sheet.h"
#include "ZipPackage.h"

#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

// Equal CellFormats share one workbook format, found by a linear search over those already made.
// The lxw_format pointers come from workbook_add_format on m_book, so the cache is only used while
// that workbook is open.
class FormatCache
{
public:
    explicit FormatCache(lxw_workbook *book) : m_book(book) {}

    lxw_format *get(const CellFormat &format)
    {
        // A default format gives null, which the worksheet_write functions take as no format.
        if (format.isDefault())
            return nullptr;
        for (const auto &[known, made] : m_formats)
            if (known == format)
                return made;
        lxw_format *made = workbook_add_format(m_book);
        // Each present edge becomes a thin border; no other border style is produced.
        if (format.hasEdge(CellFormat::LeftEdge))
            format_set_left(made, LXW_BORDER_THIN);
        if (format.hasEdge(CellFormat::RightEdge))
            format_set_right(made, LXW_BORDER_THIN);
        if (format.hasEdge(CellFormat::TopEdge))
            format_set_top(made, LXW_BORDER_THIN);
        if (format.hasEdge(CellFormat::BottomEdge))
            format_set_bottom(made, LXW_BORDER_THIN);
        // General and Bottom are the spreadsheet defaults, so they set nothing. A second
        // format_set_align call with a vertical value adds the vertical alignment next to the
        // horizontal one.
        switch (format.hAlign) {
        case CellFormat::HAlign::General:
            break;
        case CellFormat::HAlign::Left:
            format_set_align(made, LXW_ALIGN_LEFT);
            break;
        case CellFormat::HAlign::Center:
            format_set_align(made, LXW_ALIGN_CENTER);
            break;
        case CellFormat::HAlign::Right:
            format_set_align(made, LXW_ALIGN_RIGHT);
            break;
        }
        switch (format.vAlign) {
        case CellFormat::VAlign::Bottom:
            break;
        case CellFormat::VAlign::Top:
            format_set_align(made, LXW_ALIGN_VERTICAL_TOP);
            break;
        case CellFormat::VAlign::Center:
            format_set_align(made, LXW_ALIGN_VERTICAL_CENTER);
            break;
        }
        if (format.wrap)
            format_set_text_wrap(made);
        if (format.bold)
            format_set_bold(made);
        m_formats.emplace_back(format, made);
        return made;
    }

private:
    lxw_workbook *m_book;
    std::vector<std::pair<CellFormat, lxw_format *>> m_formats;
};

QString worksheetName(const QString &name)
{
    static const QString forbidden = u"[]:*?/\\"_s;
    // Any name that is empty, longer than 31 characters, starts or ends with an apostrophe, or
    // contains one of the forbidden characters becomes Sheet1 as a whole, rather than being
    // trimmed.
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return u"Sheet1"_s;
    for (const QChar c : name)
        if (forbidden.contains(c))
            return u"Sheet1"_s;
    return name;
}

// Header and footer texts are centred: "&C" opens the centre section.
QByteArray headerFooter(const QString &text)
{
    // Empty text gives an empty array, though save() only calls this for texts that are not empty.
    return text.isEmpty() ? QByteArray() : (u"&C"_s + text).toUtf8();
}

// Formula cells whose stored result is a logical value ("b") or an error ("e"), by reference.
using ResultTypes = QHash<QByteArray, QByteArray>;

// libxlsxwriter stores a formula's result only as a number or a text, so readers that do not recalculate
// would see 1 for TRUE and a text for an error; the right type goes into the cell's "t" attribute.
QByteArray withResultTypes(const QByteArray &xml, const ResultTypes &types)
{
    static const QByteArray cellStart = QByteArrayLiteral("<c r=\"");
    QByteArray out;
    out.reserve(xml.size() + types.size() * 8);
    qsizetype copied = 0;
    // Each cell tag is found by its opening, and its reference is read up to the next quote. For a
    // reference listed in types, the text before the tag is copied, then the tag without its
    // closing '>' and without any t="str", then the new type. Copying resumes at that '>', which
    // closes the tag. For example, <c r="B2" t="str"> with B2 mapped to e becomes <c r="B2"
    // t="e">.
    for (qsizetype at = xml.indexOf(cellStart); at >= 0; at = xml.indexOf(cellStart, at + 1)) {
        const qsizetype refStart = at + cellStart.size();
        const qsizetype refEnd = xml.indexOf('"', refStart);
        const qsizetype tagEnd = xml.indexOf('>', refStart);
        // If a tag has no quote before its '>', the scan stops and everything from the last copied
        // point is appended unchanged.
        if (refEnd < 0 || tagEnd < refEnd)
            break;
        const auto type = types.constFind(xml.mid(refStart, refEnd - refStart));
        if (type == types.cend())
            continue;
        out += xml.mid(copied, at - copied);
        out += xml.mid(at, tagEnd - at).replace(QByteArrayLiteral(" t=\"str\""), QByteArray());
        out += QByteArrayLiteral(" t=\"") + *type + '"';
        copied = tagEnd;
    }
    out += xml.mid(copied);
    return out;
}

lxw_error writeEntry(lxw_worksheet *ws, const Sheet::Entry &e, lxw_format *format, ResultTypes &types)
{
    // Sheet positions are 1-based and libxlsxwriter's are 0-based, so A1, at (1, 1), is written at
    // (0, 0).
    const lxw_row_t row = lxw_row_t(e.row - 1);
    const lxw_col_t col = lxw_col_t(e.col - 1);
    switch (e.content) {
    case Sheet::Content::Empty:
        return worksheet_write_blank(ws, row, col, format);
    case Sheet::Content::Text:
        return worksheet_write_string(ws, row, col, e.value.textValue().toUtf8().constData(), format);
    case Sheet::Content::Number:
        return worksheet_write_number(ws, row, col, e.value.toNumber(), format);
    case Sheet::Content::Formula:
        break;
    }
    // An error value equal to errors::name() with no formula text has nothing to compute, so it is
    // written as plain text.
    if (e.value.isError() && e.value.textValue() == errors::name() && e.formula.isEmpty())
        return worksheet_write_string(ws, row, col, e.value.textValue().toUtf8().constData(), format);
    const QByteArray formula = (u"="_s + e.formula).toUtf8();
    // Logical and error results are remembered by A1 reference, e.g. row 2, column 3 as C2 mapped
    // to b, for withResultTypes() to mark after the workbook is closed.
    if (e.value.isBoolean() || e.value.isError())
        types.insert(CellRange::cell(e.row, e.col).toA1().toLatin1(),
                     e.value.isBoolean() ? QByteArrayLiteral("b") : QByteArrayLiteral("e"));
    // Numeric, logical and empty results are stored through the number form using toNumber().
    // Every other result, errors included, is stored as its shown text.
    if (e.value.isNumber() || e.value.isBoolean() || e.value.isEmpty())
        return worksheet_write_formula_num(ws, row, col, formula.constData(), format, e.value.toNumber());
    return worksheet_write_formula_str(ws, row, col, formula.constData(), format,
                                       e.value.shownText().toUtf8().constData());
}

} // namespace

bool XlsxExporter::save(const Sheet &sheet, const QString &path, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The workbook is built at the temporary path. The target path is handed the file only by
    // file.commit() at the end.
    ReplacingFile file(path);
    QString failure;
    if (!file.create(&failure))
        return fail(failure);
    const QString partName = file.tempPath();

    lxw_workbook *book = workbook_new(QFile::encodeName(partName).constData());
    if (!book)
        return fail(u"Не удалось создать книгу Excel %1"_s.arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(book, worksheetName(sheet.name()).toUtf8().constData());
    FormatCache formats(book);

    lxw_error status = LXW_NO_ERROR;
    // Only the first error is kept. Later calls still run, so workbook_close() is always reached
    // once the workbook exists, and the message reports the first failure.
    auto check = [&](lxw_error e) {
        if (status == LXW_NO_ERROR && e != LXW_NO_ERROR)
            status = e;
    };

    // Widths are walked up to the last column that has either content or a width. Only widths
    // other than the default are written, divided by 256, so a stored 2560 is set as 10.0.
    const int lastColumn = std::max(sheet.lastUsedColumn(), sheet.lastColumnWithWidth());
    for (int col = 1; col <= lastColumn; ++col)
        if (sheet.columnWidth(col) != Sheet::DefaultColumnWidth)
            check(worksheet_set_column(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), sheet.columnWidth(col) / 256.0,
                                       nullptr));

    // Merged areas first: a merge writes blanks over its cells, then the cells get their own contents.
    for (const CellRange &m : sheet.merges())
        check(worksheet_merge_range(ws, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1), lxw_row_t(m.bottom - 1),
                                    lxw_col_t(m.right - 1), "", formats.get(sheet.format(m.top, m.left))));
    ResultTypes resultTypes;
    sheet.forEach([&](const Sheet::Entry &e) { check(writeEntry(ws, e, formats.get(e.format), resultTypes)); });

    const PageSetup &page = sheet.pageSetup();
    worksheet_set_paper(ws, 9); // A4
    if (page.orientation == PageSetup::Orientation::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    if (page.fitToWidth)
        worksheet_fit_to_pages(ws, 1, 0);
    if (!page.header.isEmpty())
        check(worksheet_set_header(ws, headerFooter(page.header).constData()));
    if (!page.footer.isEmpty())
        check(worksheet_set_footer(ws, headerFooter(page.footer).constData()));

    // workbook_close() writes the file, and its result joins the others in status.
    check(workbook_close(book));
    if (status != LXW_NO_ERROR)
        return fail(u"Ошибка записи книги Excel %1: %2"_s.arg(path, QString::fromUtf8(lxw_strerror(status))));
    // Only when some formula result is logical or an error is the single worksheet part read back
    // from the temporary zip, rewritten by withResultTypes() and committed, all before the target
    // is replaced.
    if (!resultTypes.isEmpty()) {
        const QString part = u"xl/worksheets/sheet1.xml"_s;
        ZipPackage zip;
        QByteArray xml;
        if (!zip.open(partName, true) || !zip.read(part, &xml) ||
            !zip.replace(part, withResultTypes(xml, resultTypes)) || !zip.commit())
            return fail(zip.errorString());
    }
    if (!file.commit(&failure))
        return fail(failure);
    return true;
}

} // namespace spreadsheet
