#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace spreadsheet {

// A workbook template (.xlsx or .xltx) filled in place of the spreadsheet application: cells are read
// and written by row and column (from 1) on one of its worksheets, and the result is saved under a new
// name. Everything not written (styles, merged areas, other cells and sheets, page setup) is kept as
// the template has it; the workbook is marked for recalculation when opened.
class XlsxTemplate
{
public:
    bool open(const QString &path);
    QString errorString() const { return m_error; }

    QStringList sheetNames() const;
    // The worksheet later reads and writes go to; the first one after open().
    bool setCurrentSheet(int index);
    bool setCurrentSheet(const QString &name);
    int currentSheet() const { return m_current; }

    // What the cell shows: its text, its number in the general format, "TRUE"/"FALSE", or the stored
    // result of its formula; empty for an empty cell.
    QString cellText(int row, int col) const;
    // A written cell keeps the template's style for it and loses any formula it had.
    void setNumber(int row, int col, double value);
    void setText(int row, int col, const QString &text);

    // Writes the filled workbook; the template file itself is not changed. A name ending in ".xlsx"
    // gets the content type of an ordinary workbook.
    bool saveAs(const QString &path);

    // Opens a saved workbook in the user's spreadsheet program.
    static bool openInSpreadsheetApp(const QString &path);

private:
    struct StoredCell
    {
        QString type; // the "t" attribute
        QString value;
        QString inlineText;
    };
    struct Edit
    {
        bool isNumber = false;
        double number = 0.0;
        QString text;
    };
    using Key = std::pair<int, int>;
    struct Worksheet
    {
        QString name;
        QString entry; // zip entry name, "xl/worksheets/sheet1.xml"
        std::map<Key, StoredCell> cells;
        std::map<Key, Edit> edits;
    };

    bool fail(const QString &message);
    bool readWorkbook();
    bool readSharedStrings();
    bool readWorksheet(Worksheet &sheet);
    QByteArray entry(const QString &name) const;

    QString m_path;
    QString m_error;
    std::map<QString, QByteArray> m_entries; // the parts we read or may rewrite
    QStringList m_entryNames;
    QStringList m_sharedStrings;
    std::vector<Worksheet> m_sheets;
    int m_current = 0;
};

} // namespace spreadsheet
