/*
 * Registers on a SQLite connection the scalar functions that give statements BDE behaviour: upper
 * and lower that handle non-ASCII letters, a case-sensitive like for both LIKE forms, bde_cast for
 * CAST and bde_date for parameters. Each function gives NULL for a NULL argument, reads its
 * arguments as UTF-8 through argText and hands text back through resultText. Dates go through
 * DialectTranslator, which parses the text and gives the day number SQLite compares. install has
 * to run before statements using these names are prepared, since SQLite looks functions up at
 * prepare time.
 */
#include "SqlFunctions.h"

#include "DialectTranslator.h"

#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace localsql {

namespace {

QString argText(sqlite3_value *value)
{
    // Decodes an argument as UTF-8 using the byte length SQLite reports; a numeric argument
    // arrives as SQLite's text form of the number.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Upper case of UTF-8 text made of ASCII and Russian letters, byte by byte: the names of a region's persons
// are compared this way row after row. False for other text, which goes through QString.
bool upperRussian(const unsigned char *text, int size, QByteArray *out)
{
    // The output has exactly the input's byte count, because every mapping below keeps a
    // character's UTF-8 length: one byte for ASCII, two for Cyrillic.
    out->resize(size);
    char *o = out->data();
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            // ASCII lower-case letters move down by 32 ('a', 0x61, becomes 'A', 0x41); other ASCII
            // bytes are copied.
            o[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
            continue;
        }
        // A lead byte at the very end has no second byte, so the text is left to the QString path
        // instead.
        if (i + 1 >= size)
            return false;
        const unsigned char next = text[i + 1];
        if (c == 0xD0 && next >= 0x80 && next <= 0xAF) { // already upper: Ѐ..Я
            o[i] = char(c);
            o[i + 1] = char(next);
        } else if (c == 0xD0 && next >= 0xB0 && next <= 0xBF) { // а..п
            o[i] = char(0xD0);
            o[i + 1] = char(next - 0x20);
        } else if (c == 0xD1 && next >= 0x80 && next <= 0x8F) { // р..я
            o[i] = char(0xD0);
            o[i + 1] = char(next + 0x20);
        } else if (c == 0xD1 && next >= 0x90 && next <= 0x9F) { // ѐ..џ, ё among them
            o[i] = char(0xD0);
            o[i + 1] = char(next - 0x10);
        } else {
            // Any other multi-byte character, such as an accented Latin letter or a three-byte
            // character, gives up so the full Unicode conversion handles it.
            return false;
        }
        // Skips the trailing byte just written.
        ++i;
    }
    return true;
}

void upperFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    // One buffer per thread is reused across rows instead of building a new one for each value;
    // SQLITE_TRANSIENT below copies it out before the next call overwrites it.
    thread_local QByteArray upper;
    // sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that of the
    // UTF-8 text just produced.
    if (upperRussian(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), &upper))
        return sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
    // Text the byte loop cannot handle is raised by QString::toUpper through SqlFunctions::upper,
    // the same conversion used for patterns.
    resultText(context, SqlFunctions::upper(argText(argv[0])));
}

void lowerFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    // No byte fast path here: every value goes through QString::toLower.
    resultText(context, argText(argv[0]).toLower());
}

// % any run, _ any one character, `escape` makes the next character literal; case matters.
bool likeMatch(QStringView pattern, QStringView text, QChar escape)
{
    // p and t are the positions in pattern and text; starP is where matching resumes after the
    // last %, and starT the text position up to which that % currently reaches.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            QChar pc = pattern[p];
            // A % records a backtrack point and at first matches nothing.
            if (pc == u'%' && pc != escape) {
                starP = ++p;
                starT = t;
                continue;
            }
            bool literal = false;
            // An escape followed by another character makes that character literal and the pair is
            // consumed together; an escape as the last pattern character is compared as itself.
            if (!escape.isNull() && pc == escape && p + 1 < pattern.size()) {
                pc = pattern[p + 1];
                literal = true;
            }
            // Comparison is by exact QChar, so case matters: 'a' LIKE 'A' is false.
            if ((pc == u'_' && !literal) || pc == text[t]) {
                p += literal ? 2 : 1;
                ++t;
                continue;
            }
        }
        // On a mismatch with no earlier % the match fails; otherwise the last % takes one more
        // text character and the rest of the pattern is retried. Example: 'a%c' on 'abc' first
        // tries c against b, then lets % cover b and matches c.
        if (starP < 0)
            return false;
        p = starP;
        t = ++starT;
    }
    // Once the text is used up only trailing % may remain, so 'ab%' matches 'ab' but 'ab_' does
    // not.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // like(pattern, text [, escape]) as SQLite calls it for "text LIKE pattern [ESCAPE e]".
    for (int i = 0; i < argc; ++i) {
        // NULL in any argument, the escape included, gives NULL.
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    }
    QChar escape;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        // The length is counted in UTF-16 units, so a character outside the Basic Multilingual
        // Plane is rejected as an escape too.
        if (e.size() != 1)
            return sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
        escape = e[0];
    }
    // A constant pattern is decoded once for the statement, not once per row.
    QString decoded;
    // SQLite keeps auxdata only while argument 0 is the same constant for the statement, so a
    // fixed pattern is found here from the second row on.
    const auto *pattern = static_cast<const QString *>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        decoded = argText(argv[0]);
        // pattern points at the local copy rather than the stored one, because sqlite3_set_auxdata
        // may delete what it is given at once when the argument is not constant.
        pattern = &decoded;
        sqlite3_set_auxdata(context, 0, new QString(decoded), [](void *p) { delete static_cast<QString *>(p); });
    }
    sqlite3_result_int(context, likeMatch(*pattern, argText(argv[1]), escape) ? 1 : 0);
}

QString numberText(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(value);
        // Doubles are written with 15 significant digits, so 0.1+0.2 becomes 0.3 rather than
        // 0.30000000000000004.
        return QString::number(d, 'g', 15);
    }
    return argText(value);
}

void castFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return sqlite3_result_null(context);
    const QString type = argText(argv[1]).toUpper();
    const qsizetype open = type.indexOf(u'(');
    // The base name and the first width argument are split apart: VARCHAR(10) gives base VARCHAR
    // and width 10, NUMERIC(10,2) gives width 10, and a type without parentheses gives width -1.
    const QString base = (open < 0 ? type : type.left(open)).trimmed();
    const int width = open < 0 ? -1 : type.mid(open + 1).section(u',', 0, 0).remove(u')').trimmed().toInt();

    if (base == u"CHAR" || base == u"VARCHAR" || base == u"CHARACTER") {
        QString text = numberText(value);
        // Only character types use the width: 'abcdef' cast to CHAR(3) becomes 'abc'; a width
        // toInt cannot read is 0 and empties the text.
        if (width >= 0 && text.size() > width)
            text.truncate(width);
        return resultText(context, text);
    }
    if (base == u"INTEGER" || base == u"INT" || base == u"SMALLINT") {
        if (sqlite3_value_type(value) == SQLITE_TEXT) {
            bool ok = false;
            // Text is read as a double first so '12.9' is accepted, then truncated toward zero:
            // 12.9 gives 12 and -3.7 gives -3; text that is no number is an error.
            const double d = argText(value).trimmed().toDouble(&ok);
            return ok ? sqlite3_result_int64(context, qint64(std::trunc(d)))
                      : sqlite3_result_error(context, "Неверное число для CAST", -1);
        }
        // Non-text values are read as a double and truncated the same way.
        return sqlite3_result_int64(context, qint64(std::trunc(sqlite3_value_double(value))));
    }
    if (base == u"NUMERIC" || base == u"DECIMAL" || base == u"FLOAT" || base == u"DOUBLE") {
        if (sqlite3_value_type(value) == SQLITE_TEXT) {
            bool ok = false;
            const double d = argText(value).trimmed().toDouble(&ok);
            return ok ? sqlite3_result_double(context, d)
                      : sqlite3_result_error(context, "Неверное число для CAST", -1);
        }
        return sqlite3_result_double(context, sqlite3_value_double(value));
    }
    if (base == u"DATE") {
        // A number is taken to be a day number already and comes back as an integer; text must
        // parse as a date, and its day number is the result.
        if (sqlite3_value_type(value) != SQLITE_TEXT)
            return sqlite3_result_int64(context, sqlite3_value_int64(value));
        if (const auto date = DialectTranslator::parseDateText(argText(value).trimmed()))
            return sqlite3_result_int64(context, DialectTranslator::dayNumber(*date));
        return sqlite3_result_error(context, "Неверная дата для CAST", -1);
    }
    if (base == u"BOOLEAN") {
        const QString text = argText(value).trimmed().toLower();
        // Text is true only for 'true' or 't' in any case, so '1' or 'yes' give false; a number is
        // true when nonzero. The result is the text form boolean fields have inside SQLite.
        const bool truth = sqlite3_value_type(value) == SQLITE_TEXT ? (text == u"true" || text == u"t")
                                                                     : sqlite3_value_double(value) != 0;
        return sqlite3_result_text(context, truth ? "true" : "false", -1, SQLITE_STATIC);
    }
    // Any other type name, such as TIME, is an error.
    sqlite3_result_error(context, "Неизвестный тип в CAST", -1);
}

// bde_date(x): a parameter where it meets a date. A text "dd.mm.yyyy" becomes its day number, one that names
// no day is an error; anything else stays as it is, to be compared as SQLite compares it.
void dateFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return sqlite3_result_value(context, value);
    const QString text = argText(value).trimmed();
    if (const auto date = DialectTranslator::parseDateText(text))
        return sqlite3_result_int64(context, DialectTranslator::dayNumber(*date));
    if (DialectTranslator::isDateShaped(text)) {
        const QByteArray message = QStringLiteral("Неверная дата «%1»").arg(text).toUtf8();
        return sqlite3_result_error(context, message.constData(), int(message.size()));
    }
    sqlite3_result_value(context, value);
}

} // namespace

int SqlFunctions::install(sqlite3 *db)
{
    // SQLITE_DETERMINISTIC tells SQLite equal arguments always give equal results, which lets it
    // use these functions in indexes and evaluate constant calls once.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Registering upper, lower and like under SQLite's own names replaces the built-ins on this
    // connection, so UPPER(), LOWER() and the LIKE operator use these versions.
    int rc = sqlite3_create_function(db, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "bde_cast", 2, flags, nullptr, castFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "bde_date", 1, flags, nullptr, dateFunction, nullptr, nullptr);
    // The chain stops at the first failing registration and returns its code; functions registered
    // before it stay on the connection.
    return rc;
}

QString SqlFunctions::upper(const QString &text)
{
    // Full Unicode upper case, also the fallback of the byte loop.
    return text.toUpper();
}

} // namespace localsql
