/*
 * Tests the spreadsheet formula engine against several sources of expected results. One is the
 * case table in formula_cases.tsv, another is hand-written rows where Excel's rules are followed,
 * and the rest cover number display, refused formulas, recalculation, cycles, long chains and
 * random input. readCases splits the table into fixture cells and cases. fillFixture writes the
 * fixture into a fresh Sheet, and each case is then evaluated in H1 (row 1, column 8). Every test
 * builds its own Sheet, so nothing carries over between rows.
 */
#include "CellValue.h"
#include "FormulaParser.h"
#include "Sheet.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using spreadsheet::CellRange;
using spreadsheet::CellValue;
using spreadsheet::Sheet;

namespace {

// Fixture cells and cases of formula_cases.tsv (made by make_formula_cases.py with Gnumeric).
struct CaseTable
{
    // Fields after a "#fixture" tag: a cell name, a kind letter and a value.
    QList<QStringList> fixture;
    // Each case holds the formula, a kind letter and, optionally, the expected result.
    QList<QStringList> cases;
};

// Returns an empty table when the file cannot be opened; againstGnumeric_data turns that into a
// failure by demanding more than 100 cases.
CaseTable readCases()
{
    CaseTable table;
    QFile file(QStringLiteral(MEDAROK_SOURCE_DIR "/tests/spreadsheet/formula_cases.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        // Blank lines are skipped, and lines starting with '#' other than "#fixture" are comments.
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(u'\t');
        // A non-empty line always splits into at least one part, so first() is valid here.
        if (parts.first() == u"#fixture"_s)
            table.fixture.append(parts.mid(1));
        else if (!line.startsWith(u'#'))
            table.cases.append(parts);
    }
    return table;
}

// Kind "n" stores a number, "s" text, "f" a formula, and "b" a boolean written as an uppercased
// formula ("true" becomes TRUE); any other kind is ignored. A failed QVERIFY returns only from
// this helper, so the caller still runs.
void fillFixture(Sheet &sheet, const QList<QStringList> &fixture)
{
    for (const QStringList &cell : fixture) {
        int row = 0;
        int col = 0;
        // Rows and columns count from 1: excelRules relies on (1, 1) being A1.
        QVERIFY(CellRange::parseCell(cell.at(0), &row, &col));
        const QString kind = cell.at(1);
        const QString value = cell.at(2);
        if (kind == u"n"_s)
            sheet.setNumber(row, col, value.toDouble());
        else if (kind == u"s"_s)
            sheet.setText(row, col, value);
        else if (kind == u"f"_s)
            QVERIFY(sheet.setFormula(row, col, value));
        else if (kind == u"b"_s)
            QVERIFY(sheet.setFormula(row, col, value.toUpper()));
    }
}

} // namespace

class TestFormulaEvaluator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void againstGnumeric_data();
    void againstGnumeric();
    void excelRules_data();
    void excelRules();
    void shownNumbers_data();
    void shownNumbers();
    void rejectedFormulas_data();
    void rejectedFormulas();
    void recalculatesAfterChange();
    void circularAndDeepChains();
    void randomFormulasNeverCrash();
};

void TestFormulaEvaluator::againstGnumeric_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    const CaseTable table = readCases();
    QVERIFY2(table.cases.size() > 100, "formula_cases.tsv is missing or short");
    for (const QStringList &c : table.cases)
        QTest::newRow(qPrintable(c.at(0))) << c.at(0) << c.at(1) << c.value(2);
}

void TestFormulaEvaluator::againstGnumeric()
{
    QFETCH(QString, formula);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    Sheet sheet;
    // The fixture is reread and rewritten for every row, so one case cannot disturb another.
    fillFixture(sheet, readCases().fixture);
    QString error;
    QVERIFY2(sheet.setFormula(1, 8, formula, &error), qPrintable(error));
    const CellValue value = sheet.value(1, 8);
    if (kind == u"n"_s) {
        QVERIFY2(value.isNumber(), qPrintable(value.shownText()));
        const double want = expected.toDouble();
        // Relative tolerance of 1e-12 with a floor of 1: an expected 1000 allows 1e-9 of
        // difference, an expected 0.001 only 1e-12.
        QVERIFY2(std::fabs(value.toNumber() - want) <= 1e-12 * std::max(1.0, std::fabs(want)),
                 qPrintable(value.shownText() + u" != "_s + expected));
    } else if (kind == u"b"_s) {
        QVERIFY(value.isBoolean());
        // Booleans are compared by their shown text, such as TRUE.
        QCOMPARE(sheet.shownText(1, 8), expected);
    } else if (kind == u"e"_s) {
        QVERIFY(value.isError());
        // Errors are compared by their text, for example #DIV/0!.
        QCOMPARE(value.textValue(), expected);
    } else {
        // Any other kind letter means a text result.
        QVERIFY2(value.isText(), qPrintable(value.shownText()));
        QCOMPARE(value.textValue(), expected);
    }
}

// Where Gnumeric departs from Excel, the control followed Excel.
void TestFormulaEvaluator::excelRules_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    // Evaluated as (2^3)^2 = 64, not 2^9 = 512.
    QTest::newRow("powers left to right") << u"2^3^2"_s << u"64"_s;
    QTest::newRow("overflow") << u"1E+300*1E+300"_s << u"#NUM!"_s;
    QTest::newRow("zero to a negative power") << u"0^-1"_s << u"#DIV/0!"_s;
    QTest::newRow("zero to zero") << u"0^0"_s << u"#NUM!"_s;
    // Joining 1/3 to empty text keeps 15 significant digits.
    QTest::newRow("15 digits in text") << u"1/3&\"\""_s << u"0.333333333333333"_s;
    QTest::newRow("text as a condition") << u"IF(\"abc\",1,2)"_s << u"#VALUE!"_s;
    QTest::newRow("direct arguments of SUM are converted") << u"SUM(\"3\",TRUE)"_s << u"4"_s;
    QTest::newRow("direct text that is no number") << u"SUM(\"x\")"_s << u"#VALUE!"_s;
    QTest::newRow("omitted argument is 0") << u"IF(TRUE,,2)"_s << u"0"_s;
    QTest::newRow("semicolons separate arguments") << u"IF(1=1;\"a\";\"b\")"_s << u"a"_s;
    QTest::newRow("absolute references") << u"$A$1+A$1+$A1"_s << u"15"_s;
    QTest::newRow("block where one value is wanted") << u"A1:A2+1"_s << u"#VALUE!"_s;
    QTest::newRow("single-cell block") << u"A1:A1+1"_s << u"6"_s;
    QTest::newRow("unquoted diagnosis is a name") << u"A15.3>=1"_s << u"#NAME?"_s;
    QTest::newRow("Cyrillic name") << u"ВОЗР>18"_s << u"#NAME?"_s;
    QTest::newRow("leading equals sign") << u"=2+2"_s << u"4"_s;
    QTest::newRow("line breaks are blanks") << u"AND(1=1,\n2=2)"_s << u"TRUE"_s;
}

// A1 holds 5, so "$A$1+A$1+$A1" gives 15 and "A1:A1+1" gives 6; each formula goes into C3.
void TestFormulaEvaluator::excelRules()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    Sheet sheet;
    sheet.setNumber(1, 1, 5);
    QString error;
    QVERIFY2(sheet.setFormula(3, 3, formula, &error), qPrintable(error));
    QCOMPARE(sheet.shownText(3, 3), shown);
}

void TestFormulaEvaluator::shownNumbers_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("integer") << 42.0 << u"42"_s;
    // Negative zero shows no minus sign.
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    // In doubles 0.1 + 0.2 is 0.30000000000000004; cut to 15 significant digits it shows as 0.3.
    QTest::newRow("binary noise cut at 15 digits") << 0.1 + 0.2 << u"0.3"_s;
    QTest::newRow("third") << 1.0 / 3.0 << u"0.333333333333333"_s;
    QTest::newRow("negative fraction") << -2.5 << u"-2.5"_s;
    // Twelve digits stay plain, while 1.5e20 and 1.25e-12 switch to the E notation and 0.000125
    // does not.
    QTest::newRow("large integer") << 123456789000.0 << u"123456789000"_s;
    QTest::newRow("huge") << 1.5e20 << u"1.5E+20"_s;
    QTest::newRow("tiny") << 1.25e-12 << u"1.25E-12"_s;
    QTest::newRow("small but plain") << 0.000125 << u"0.000125"_s;
}

void TestFormulaEvaluator::shownNumbers()
{
    QFETCH(double, number);
    QFETCH(QString, shown);
    QCOMPARE(CellValue::number(number).shownText(), shown);
}

void TestFormulaEvaluator::rejectedFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("empty") << QString();
    QTest::newRow("only equals") << u"="_s;
    QTest::newRow("dangling operator") << u"1+"_s;
    QTest::newRow("open parenthesis") << u"(1"_s;
    QTest::newRow("stray parenthesis") << u"1)"_s;
    QTest::newRow("open string") << u"\"abc"_s;
    QTest::newRow("open call") << u"SUM(1"_s;
    QTest::newRow("two values") << u"1 2"_s;
    QTest::newRow("too few arguments") << u"IF(1)"_s;
    QTest::newRow("too many arguments") << u"NOT(1,2)"_s;
    QTest::newRow("half a block") << u"A1:"_s;
    QTest::newRow("unknown error value") << u"#FOO"_s;
    QTest::newRow("row beyond the sheet") << u"A1:A9999999"_s;
    // 200 nested parentheses must be refused rather than followed.
    QTest::newRow("nesting too deep") << QString(200, u'(') + u"1"_s + QString(200, u')');
}

void TestFormulaEvaluator::rejectedFormulas()
{
    QFETCH(QString, formula);
    Sheet sheet;
    // The scratch cell first shows TRUE, so the checks below can tell that a refusal replaced it.
    sheet.setFormula(1, 1, u"1=1"_s);
    QString error;
    QVERIFY(!sheet.setFormula(1, 1, formula, &error));
    QVERIFY(!error.isEmpty());
    const spreadsheet::ParsedFormula parsed = spreadsheet::FormulaParser::parse(formula);
    // The reported error position must lie between 0 and the formula length; for an empty formula,
    // 0 and 1 are both accepted.
    QVERIFY(parsed.errorPosition >= 0 && parsed.errorPosition <= std::max<qsizetype>(formula.size(), 1));
    // The cell no longer shows what it held before: a scratch cell never passes on an old "TRUE".
    QCOMPARE(sheet.shownText(1, 1), u"#NAME?"_s);
    // The refused text is kept without its leading '='.
    QCOMPARE(sheet.formula(1, 1), formula.startsWith(u'=') ? formula.mid(1) : formula);
}

void TestFormulaEvaluator::recalculatesAfterChange()
{
    Sheet sheet;
    sheet.setNumber(11, 6, 3);
    sheet.setNumber(12, 6, 4);
    // Lower-case function names are accepted; F11 + F12 = 3 + 4 = 7, so D21 = 14.
    QVERIFY(sheet.setFormula(20, 4, u"sum(F11:F12)"_s));
    QVERIFY(sheet.setFormula(21, 4, u"D20*2"_s));
    QCOMPARE(sheet.shownText(21, 4), u"14"_s);
    // After F12 becomes 10, D20 reads 13 and D21 reads 26 without being set again.
    sheet.setNumber(12, 6, 10);
    QCOMPARE(sheet.shownText(20, 4), u"13"_s);
    QCOMPARE(sheet.shownText(21, 4), u"26"_s);
    // Clearing the block that holds F11 and F12 leaves the sum at 0, so D21 shows 0.
    sheet.clearRange(CellRange::of(11, 1, 12, 19));
    QCOMPARE(sheet.shownText(21, 4), u"0"_s);
}

void TestFormulaEvaluator::circularAndDeepChains()
{
    Sheet sheet;
    QVERIFY(sheet.setFormula(1, 1, u"B1+1"_s));
    QVERIFY(sheet.setFormula(1, 2, u"A1+1"_s));
    // A1 and B1 read each other; the cycle shows as #VALUE!.
    QCOMPARE(sheet.shownText(1, 1), u"#VALUE!"_s);

    // A chain far longer than the stack could follow ends in an error value, not a crash.
    for (int row = 2; row <= 20000; ++row)
        QVERIFY(sheet.setFormula(row, 3, u"C%1+1"_s.arg(row - 1)));
    // C1 is set only after the whole chain exists, so reading C20000 must walk all 19,999 links at
    // once.
    sheet.setNumber(1, 3, 1);
    QCOMPARE(sheet.shownText(20000, 3), u"#VALUE!"_s);
    // A short chain still works.
    QCOMPARE(sheet.shownText(50, 3), u"50"_s);
}

// Random and mutated formulas: every one must parse or be refused, and evaluate without crashing.
void TestFormulaEvaluator::randomFormulasNeverCrash()
{
    // A fixed seed makes every run generate the same formulas, so a failure replays exactly.
    QRandomGenerator random(20240611);
    const QStringList atoms = {u"1"_s,    u"-1"_s,   u"0"_s,      u"2.5"_s,      u"1e308"_s, u"\"a\""_s,
                               u"\"\""_s, u"A1"_s,   u"B2"_s,     u"A1:B3"_s,    u"TRUE"_s,  u"#DIV/0!"_s,
                               u"xyz"_s,  u"$C$3"_s, u"\"-1\""_s, u"A1048576"_s, u"XFD1"_s,  u"\"Ё\""_s};
    const QStringList ops = {u"+"_s, u"-"_s, u"*"_s, u"/"_s, u"^"_s, u"&"_s, u"="_s, u"<>"_s, u"<"_s, u">="_s};
    const QStringList functions = {u"AND"_s,   u"OR"_s,    u"NOT"_s,   u"IF"_s,  u"SUM"_s, u"ABS"_s,
                                   u"INT"_s,   u"ROUND"_s, u"MIN"_s,   u"MAX"_s, u"LEN"_s, u"LEFT"_s,
                                   u"RIGHT"_s, u"MID"_s,   u"VALUE"_s, u"NOPE"_s};
    // Past depth 6 only atoms are picked, which bounds the recursion.
    std::function<QString(int)> make = [&](int depth) -> QString {
        // Picks 0 to 4 stand for an atom, a binary operation, parentheses, a negation that may end
        // in '%', and a function call.
        const int pick = depth > 6 ? 0 : int(random.bounded(5));
        switch (pick) {
        case 0:
            return atoms.at(random.bounded(int(atoms.size())));
        case 1:
            return make(depth + 1) + ops.at(random.bounded(int(ops.size()))) + make(depth + 1);
        case 2:
            return u"("_s + make(depth + 1) + u")"_s;
        case 3:
            return u"-"_s + make(depth + 1) + (random.bounded(4) == 0 ? u"%"_s : QString());
        default: {
            QStringList args;
            const int count = int(random.bounded(4));
            for (int i = 0; i < count; ++i)
                args << (random.bounded(6) == 0 ? QString() : make(depth + 1));
            return functions.at(random.bounded(int(functions.size()))) + u"("_s + args.join(u',') + u")"_s;
        }
        }
    };
    const QString noise = u"()\",:;+-*/^&=<>%#$!. AZaz09ЯёE\t\n\\"_s;
    Sheet sheet;
    sheet.setNumber(1, 1, 3);
    sheet.setText(2, 2, u"12"_s);
    sheet.setFormula(3, 3, u"A1*2"_s);
    int parsed = 0;
    for (int i = 0; i < 30000; ++i) {
        QString formula = make(0);
        // Up to three mutations, each deleting a character, inserting a noise character or
        // truncating the text at a random point.
        const int mutations = int(random.bounded(4));
        // The loop stops once the text is empty, so bounded() is never given a size of zero.
        for (int m = 0; m < mutations && !formula.isEmpty(); ++m) {
            const int at = int(random.bounded(int(formula.size())));
            switch (random.bounded(3)) {
            case 0:
                formula.remove(at, 1);
                break;
            case 1:
                formula.insert(at, noise.at(random.bounded(int(noise.size()))));
                break;
            default:
                formula.truncate(at);
                break;
            }
        }
        // A refused formula must still leave an error value in D4, which the check below verifies.
        const bool ok = sheet.setFormula(4, 4, formula);
        parsed += ok ? 1 : 0;
        const CellValue value = sheet.value(4, 4);
        QVERIFY2(ok || value.isError(), qPrintable(formula));
        // A formula in a cell that other formulas read.
        sheet.setFormula(1, 2, formula);
        (void)sheet.shownText(4, 4);
    }
    // Enough of the random formulas were well formed for the evaluator to be exercised.
    QVERIFY2(parsed > 5000, qPrintable(QString::number(parsed)));
}

// The tests need no GUI, so a core-only application runs them.
QTEST_GUILESS_MAIN(TestFormulaEvaluator)
#include "TestFormulaEvaluator.moc"
