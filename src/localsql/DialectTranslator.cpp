/*
 * Translates one statement of the local dialect into SQLite SQL. The text is tokenized, and the
 * table references after FROM, JOIN, INSERT INTO and a leading UPDATE are collected and located
 * through the catalog, which attaches each file. The tokens are then emitted again with each
 * reference replaced by its quoted SQL name. Along the way the code records which result columns
 * are dates, turns strings and parameters that meet a date field into day numbers or bde_date
 * calls, rewrites CAST as bde_cast, and narrows "insert into T select * from S" to the shared
 * fields. ALTER TABLE is parsed into add and drop actions instead of being emitted. Each emitted
 * piece records its source position so that SQLite's offsets can be mapped back to the user's
 * text.
 */
#include "DialectTranslator.h"

#include "SqlTokenizer.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <array>

namespace localsql {

using namespace Qt::StringLiterals;

// positionMap is filled in output order, so its offsets ascend. The loop keeps the last entry that
// starts at or before sqlOffset. With entries {0,0} and {7,5}, offset 6 gives 0 and offset 7 gives
// 5. The result is the start of the source token, not a position inside it. It is -1 when the map
// is empty or sqlOffset lies before the first entry.
int TranslatedStatement::sourcePosition(int sqlOffset) const
{
    int position = -1;
    for (const auto &[out, source] : positionMap) {
        if (out > sqlOffset)
            break;
        position = source;
    }
    return position;
}

// byteOffset counts UTF-8 bytes of the executed text. That text may carry sqlStart characters
// before this statement's SQL, so those are subtracted (clamped at 0) before the lookup. A
// negative byteOffset means there is no position.
int TranslatedStatement::sourcePositionAtByte(const QByteArray &executed, int byteOffset, int sqlStart) const
{
    if (byteOffset < 0)
        return -1;
    // The bytes are decoded rather than counted because a Cyrillic letter is two bytes in UTF-8
    // but one QChar, and positionMap holds QString offsets.
    const int chars = int(QString::fromUtf8(executed.left(byteOffset)).size());
    return sourcePosition(std::max(0, chars - sqlStart));
}

namespace {

// Day, month and year of a text shaped "dd.mm.yyyy" (day and month may have one digit), whether or not
// such a day exists.
std::optional<std::array<int, 3>> dateParts(QStringView text)
{
    // "1.2.2024" passes and gives 1, 2, 2024. The year must be exactly four characters, and day
    // and month one or two. Digits are checked before toInt, so neither a sign nor a space gets
    // through.
    const auto parts = text.split(u'.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].size() > 2 || parts[1].isEmpty() || parts[1].size() > 2
        || parts[2].size() != 4)
        return std::nullopt;
    std::array<int, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        for (QChar c : parts[i]) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        numbers[size_t(i)] = parts[i].toInt();
    }
    return numbers;
}

} // namespace

// QDate takes year, month and day, the reverse of the text's order. A shaped text naming no day,
// such as "31.02.2024", makes an invalid QDate and yields nullopt.
std::optional<QDate> DialectTranslator::parseDateText(QStringView text)
{
    const auto parts = dateParts(text);
    if (!parts)
        return std::nullopt;
    const QDate date((*parts)[2], (*parts)[1], (*parts)[0]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// This is true for "31.02.2024" although parseDateText rejects it. markDateOperands uses the pair
// to tell a bad date from ordinary text.
bool DialectTranslator::isDateShaped(QStringView text)
{
    return dateParts(text).has_value();
}

namespace {

// Says which keyword introduced a reference. From and Join references are the result's sources.
// Into and Alter references never take an alias, and an Into reference is emitted without " AS ".
enum class RefContext { From, Join, Into, Update, Alter };

struct TableRef
{
    // When the reference is emitted, the tokens first..last are replaced by one quoted name. last
    // does not cover an alias, so any alias the statement wrote is emitted as written.
    int first = 0; // token indices covered by the reference
    int last = 0;
    // This is the name as written, with ".dbf" appended when the statement gave it, and it is what
    // the catalog's locate receives. isPath marks a string literal.
    QString written;
    bool isPath = false;
    // Without an explicit alias this is the base name of written, so "data/st.dbf" gets the alias
    // "st".
    QString alias; // as the statement refers to the table
    bool explicitAlias = false;
    RefContext context = RefContext::From;
    // path is filled by resolveTables; table is filled only when tables are attached, so not for
    // ALTER.
    QString path;
    AttachedTable table;
};

// Words that can follow a table name without being its alias, so that "from t where …" does not
// take WHERE as t's alias. The comparison is case-insensitive because the token text is
// uppercased.
bool isAliasStopWord(const SqlToken &t)
{
    static const QSet<QString> words = {
        QStringLiteral("WHERE"),  QStringLiteral("SET"),   QStringLiteral("JOIN"),      QStringLiteral("INNER"),
        QStringLiteral("LEFT"),   QStringLiteral("RIGHT"), QStringLiteral("FULL"),      QStringLiteral("OUTER"),
        QStringLiteral("CROSS"),  QStringLiteral("ON"),    QStringLiteral("GROUP"),     QStringLiteral("ORDER"),
        QStringLiteral("HAVING"), QStringLiteral("UNION"), QStringLiteral("VALUES"),    QStringLiteral("SELECT"),
        QStringLiteral("LIMIT"),  QStringLiteral("USING"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("NATURAL"), QStringLiteral("ADD"),  QStringLiteral("DROP")};
    return words.contains(t.text.toUpper());
}

// Embedded double quotes are doubled: a"b becomes "a""b".
QString quoteName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Embedded single quotes are doubled: O'Neil becomes 'O''Neil'.
QString quoteString(const QString &value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A Translator serves one text and is run once. m_refs, m_dateOperands and m_out build up across
// its steps and are never reset.
class Translator
{
public:
    Translator(const QString &text, TableCatalog *catalog, SqlError *error)
        : m_text(text), m_catalog(catalog), m_error(error)
    {
    }

    // For a filter there are no table references: names of these fields are quoted on output, and
    // a D field marks its operand group as a date. Names are stored uppercased so lookups ignore
    // case.
    void setFilterFields(const TableColumns &fields)
    {
        for (const TableColumn &field : fields) {
            m_filterFields.insert(field.name.toUpper());
            if (field.type == 'D')
                m_filterDateFields.insert(field.name.toUpper());
        }
    }

    // The order of the steps matters. References are found before the catalog resolves them, and
    // resolution comes before prepareStarInsert and computeDateColumns, which read the attached
    // fields. markDateOperands runs before emitRange, which consults m_dateOperands.
    std::optional<TranslatedStatement> run(bool expressionOnly)
    {
        SqlError tokenError;
        m_tokens = SqlTokenizer::tokenize(m_text, &tokenError);
        if (tokenError.isError())
            return fail(tokenError.message, tokenError.position, tokenError.code);
        // No significant token means the text held only space tokens or nothing.
        const int first = nextSig(-1);
        if (first < 0)
            return fail(QStringLiteral("Пустой запрос"), 0);

        // A filter has no table references, so only the date marking and the emission run.
        if (expressionOnly) {
            m_out.kind = StatementKind::Expression;
            if (!markDateOperands())
                return std::nullopt;
            emitRange(0, int(m_tokens.size()));
            return m_out;
        }

        const SqlToken &head = m_tokens[first];
        // ALTER takes its own path, and its result carries actions and a path with empty sql.
        if (head.isWord(u"ALTER"))
            return parseAlter(first);
        if (head.isWord(u"SELECT"))
            m_out.kind = StatementKind::Select;
        else if (head.isWord(u"INSERT"))
            m_out.kind = StatementKind::Insert;
        else if (head.isWord(u"UPDATE"))
            m_out.kind = StatementKind::Update;
        else if (head.isWord(u"DELETE"))
            m_out.kind = StatementKind::Delete;
        else
            return fail(QStringLiteral("Неподдерживаемая команда «%1»").arg(head.text), head.position);

        // Each of these steps has already reported its error through fail when it returns false.
        if (!findTableRefs())
            return std::nullopt;
        if (!resolveTables(true))
            return std::nullopt;
        if (!prepareStarInsert())
            return std::nullopt;
        // Only SELECT gets result typing, which starts from the SELECT token.
        if (m_out.kind == StatementKind::Select)
            computeDateColumns(first);
        if (!markDateOperands())
            return std::nullopt;
        emitRange(0, int(m_tokens.size()));
        return m_out;
    }

private:
    // Returning nullopt lets callers write "return fail(…)". Callers that return int or bool use
    // the comma operator to discard it. The error carries the whole text and a character position
    // in it.
    std::nullopt_t fail(const QString &message, int position, SqlErrorCode code = SqlErrorCode::Syntax)
    {
        if (m_error)
            *m_error = SqlError{code, message, m_text, position};
        return std::nullopt;
    }

    // Skips space tokens and returns -1 at the start of the list.
    int previousSig(int index) const
    {
        for (int i = index - 1; i >= 0; --i) {
            if (!m_tokens[i].isSpace())
                return i;
        }
        return -1;
    }

    // nextSig(-1) gives the first significant token, and -1 means none is left.
    int nextSig(int index) const
    {
        for (int i = index + 1; i < m_tokens.size(); ++i) {
            if (!m_tokens[i].isSpace())
                return i;
        }
        return -1;
    }

    // Maps -1 to nullptr so that chains such as sigAt(nextSig(i)) need only one null check.
    const SqlToken *sigAt(int index) const { return index >= 0 ? &m_tokens[index] : nullptr; }

    int endPosition() const { return int(m_text.size()); }

    // ---- table references ------------------------------------------------------------------

    bool findTableRefs()
    {
        // There is one entry per open parenthesis, true when it opens a subquery. A FROM inside
        // other parentheses, such as a function's arguments, is not read as a table.
        QList<bool> queryLevel{true};
        int previous = -1;
        for (int i = nextSig(-1); i >= 0; i = nextSig(i)) {
            const SqlToken &t = m_tokens[i];
            if (t.isPunct(u'(')) {
                const SqlToken *next = sigAt(nextSig(i));
                queryLevel.append(next && next->isWord(u"SELECT"));
            } else if (t.isPunct(u')')) {
                // A stray ")" never removes the outermost level.
                if (queryLevel.size() > 1)
                    queryLevel.removeLast();
            } else if (t.kind == SqlTokenKind::Identifier) {
                int consumed = -1;
                // Only FROM takes a comma list. INTO counts only right after INSERT, and UPDATE
                // only as the first significant token.
                if (t.isWord(u"FROM") && queryLevel.last())
                    consumed = parseTableRef(i, RefContext::From, true);
                else if (t.isWord(u"JOIN"))
                    consumed = parseTableRef(i, RefContext::Join, false);
                else if (t.isWord(u"INTO") && previous >= 0 && m_tokens[previous].isWord(u"INSERT"))
                    consumed = parseTableRef(i, RefContext::Into, false);
                else if (t.isWord(u"UPDATE") && previous < 0)
                    consumed = parseTableRef(i, RefContext::Update, false);
                // -2 means an error has already been set. -1 (a subquery) lets the token be
                // scanned like any other.
                if (consumed == -2)
                    return false;
                // Scanning resumes after the reference's last token, so its name and alias are not
                // examined again.
                if (consumed >= 0) {
                    previous = consumed;
                    i = consumed;
                    continue;
                }
            }
            previous = i;
        }
        return true;
    }

    // Parses the reference after the keyword at `keyword`; returns the last token it covers, -1 when
    // there is none to parse (a subquery), -2 on error.
    int parseTableRef(int keyword, RefContext context, bool list)
    {
        int i = nextSig(keyword);
        const SqlToken *t = sigAt(i);
        // Nothing follows the keyword, so the error points at the end of the text.
        if (!t)
            return fail(QStringLiteral("Ожидалось имя таблицы"), endPosition()), -2;
        // "(" after the keyword is a subquery; its own FROM is found later by the scan.
        if (t->isPunct(u'('))
            return -1;
        TableRef ref;
        ref.context = context;
        ref.first = i;
        ref.last = i;
        switch (t->kind) {
        case SqlTokenKind::QuotedIdentifier:
            ref.written = t->value;
            break;
        // A string literal names a file by its path, not by a table name.
        case SqlTokenKind::String:
            ref.written = t->value;
            ref.isPath = true;
            break;
        case SqlTokenKind::Identifier:
        case SqlTokenKind::BracketIdentifier: {
            ref.written = t->value;
            // "customers . dbf" becomes "customers.dbf", and the span grows to the extension
            // token.
            const int dot = nextSig(i);
            const int ext = nextSig(dot);
            if (dot >= 0 && ext >= 0 && m_tokens[dot].isPunct(u'.') && m_tokens[ext].isWord(u"dbf")) {
                ref.written += u'.' + m_tokens[ext].text;
                ref.last = ext;
            }
            break;
        }
        default:
            return fail(QStringLiteral("Ожидалось имя таблицы"), t->position), -2;
        }
        // This catches names that are empty or all space, such as an empty quoted name.
        if (ref.written.trimmed().isEmpty())
            return fail(QStringLiteral("Пустое имя таблицы"), t->position), -2;

        int last = ref.last;
        // After INSERT INTO t, or after the table of an ALTER, the next word is never an alias.
        if (context != RefContext::Into && context != RefContext::Alter) {
            const int next = nextSig(last);
            const SqlToken *n = sigAt(next);
            // The token after AS is always taken as the alias, whatever its kind.
            if (n && n->isWord(u"AS")) {
                const int name = nextSig(next);
                if (name < 0)
                    return fail(QStringLiteral("Ожидалось имя после AS"), endPosition()), -2;
                ref.alias = m_tokens[name].value;
                ref.explicitAlias = true;
                last = name;
            } else if (n && (n->kind == SqlTokenKind::Identifier || n->kind == SqlTokenKind::BracketIdentifier)
                       && !isAliasStopWord(*n)) {
                ref.alias = n->value;
                ref.explicitAlias = true;
                last = next;
            }
        }
        // The default alias lets qualifiers that use the file's base name keep working once the
        // reference is replaced by the SQL name.
        if (!ref.explicitAlias)
            ref.alias = QFileInfo(ref.written).completeBaseName();
        m_refs.append(ref);

        // The next comma-separated table is parsed recursively, and the last token of the final
        // reference is returned.
        if (list) {
            const int comma = nextSig(last);
            if (comma >= 0 && m_tokens[comma].isPunct(u','))
                return parseTableRef(comma, context, true);
        }
        return last;
    }

    // With attach false (ALTER) each reference is only located. The cache is keyed by path, so a
    // file referenced twice, as in a self-join, is attached once and both references share its
    // table.
    bool resolveTables(bool attach)
    {
        QHash<QString, AttachedTable> attached;
        for (TableRef &ref : m_refs) {
            SqlError error;
            const auto path = m_catalog->locate(ref.written, ref.isPath, &error);
            if (!path)
                return fail(error.message, m_tokens[ref.first].position, error.code), false;
            ref.path = *path;
            if (!attach)
                continue;
            if (!attached.contains(ref.path)) {
                const auto table = m_catalog->attach(ref.path, &error);
                if (!table)
                    return fail(error.message, m_tokens[ref.first].position, error.code), false;
                attached.insert(ref.path, *table);
            }
            ref.table = attached.value(ref.path);
        }
        return true;
    }

    // "insert into T select * from S": the files may differ in their trailing fields (a base gains
    // fields the fund's files lack), so the columns are matched by name rather than by place.
    bool prepareStarInsert()
    {
        // This applies only to exactly two references, the first an INTO. The tokens right after
        // the target must be SELECT * FROM, with the source reference directly after FROM.
        if (m_out.kind != StatementKind::Insert || m_refs.size() != 2 || m_refs[0].context != RefContext::Into)
            return true;
        const int select = nextSig(m_refs[0].last);
        const int star = nextSig(select);
        const int from = nextSig(star);
        if (select < 0 || star < 0 || from < 0 || !m_tokens[select].isWord(u"SELECT") || m_tokens[star].text != u"*"
            || !m_tokens[from].isWord(u"FROM") || m_refs[1].first != nextSig(from))
            return true;
        // Target fields that the source also has, in target order and spelling, matched without
        // regard to case. With T(A,B,C) and S(a,b) the list is "A", "B". It is used both after the
        // target name and in place of "*".
        QStringList common;
        for (const TableColumn &target : m_refs[0].table.columns) {
            for (const TableColumn &source : m_refs[1].table.columns) {
                if (source.name.compare(target.name, Qt::CaseInsensitive) == 0) {
                    common.append(quoteName(target.name));
                    break;
                }
            }
        }
        // Without a shared field the error points at the "*".
        if (common.isEmpty())
            return fail(QStringLiteral("У таблиц нет общих полей"), m_tokens[star].position), false;
        m_starInsertToken = star;
        m_starInsertColumns = common.join(u", ");
        return true;
    }

    // The first reference whose alias matches, ignoring case.
    const TableRef *refByAlias(const QString &name) const
    {
        for (const TableRef &ref : m_refs) {
            if (ref.alias.compare(name, Qt::CaseInsensitive) == 0)
                return &ref;
        }
        return nullptr;
    }

    // A qualifier naming the table although the statement gave it another alias
    // ("from stacion s … where stacion.out_stac …") is taken as that alias.
    QString qualifierAlias(const QString &name) const
    {
        // A real alias takes precedence, so an empty result leaves the name as written.
        if (refByAlias(name))
            return {};
        for (const TableRef &ref : m_refs) {
            // Only references with an explicit alias need this, because the others already use
            // their base name as alias.
            if (ref.explicitAlias && QFileInfo(ref.written).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                return ref.alias;
        }
        return {};
    }

    // ---- result typing -----------------------------------------------------------------------

    static bool isDateColumn(const TableRef &ref, const QString &column)
    {
        // A column absent from the table is not a date.
        for (const TableColumn &c : ref.table.columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.type == 'D';
        }
        return false;
    }

    // Which result columns are dates, for the ones SQLite cannot type (aggregates of date fields).
    void computeDateColumns(int selectToken)
    {
        // items holds the token indices of each top-level select-list item, split at commas
        // outside parentheses and ending at a top-level FROM. A leading DISTINCT or ALL is
        // skipped.
        QList<QList<int>> items{{}};
        int depth = 0;
        int i = nextSig(selectToken);
        if (i >= 0 && (m_tokens[i].isWord(u"DISTINCT") || m_tokens[i].isWord(u"ALL")))
            i = nextSig(i);
        for (; i >= 0; i = nextSig(i)) {
            const SqlToken &t = m_tokens[i];
            if (depth == 0 && t.isWord(u"FROM"))
                break;
            if (t.isPunct(u'('))
                ++depth;
            else if (t.isPunct(u')'))
                --depth;
            if (depth == 0 && t.isPunct(u',')) {
                items.append(QList<int>());
                continue;
            }
            items.last().append(i);
        }
        // The sources are the FROM and JOIN references, in the order they were written.
        QList<const TableRef *> sources;
        for (const TableRef &ref : m_refs) {
            if (ref.context == RefContext::From || ref.context == RefContext::Join)
                sources.append(&ref);
        }
        QList<bool> dates;
        for (const QList<int> &item : items) {
            auto tok = [&](int k) -> const SqlToken * { return k < item.size() ? &m_tokens[item[k]] : nullptr; };
            // A bare "*" adds one flag per field of every source, in reference order.
            if (item.size() == 1 && tok(0)->text == u"*") {
                for (const TableRef *ref : sources) {
                    for (const TableColumn &c : ref->table.columns)
                        dates.append(c.type == 'D');
                }
                continue;
            }
            if (item.size() == 3 && tok(1)->isPunct(u'.') && tok(2)->text == u"*") {
                const TableRef *ref = refByAlias(tok(0)->value);
                // An unknown qualifier ends the method before dateColumns is set, so no column is
                // reported as a date.
                if (!ref)
                    return; // unknown: leave typing to SQLite
                for (const TableColumn &c : ref->table.columns)
                    dates.append(c.type == 'D');
                continue;
            }
            // [min|max (] [q .] column [)] [[AS] alias]
            int k = 0;
            bool aggregate = false;
            if (tok(0) && (tok(0)->isWord(u"MIN") || tok(0)->isWord(u"MAX")) && tok(1) && tok(1)->isPunct(u'(')) {
                aggregate = true;
                k = 2;
            }
            QString qualifier;
            if (tok(k + 1) && tok(k + 1)->isPunct(u'.')) {
                qualifier = tok(k) ? tok(k)->value : QString();
                k += 2;
            }
            const SqlToken *column = tok(k);
            bool isDate = false;
            const bool shapeOk = column
                                 && (column->kind == SqlTokenKind::Identifier
                                     || column->kind == SqlTokenKind::BracketIdentifier)
                                 && (!aggregate || (tok(k + 1) && tok(k + 1)->isPunct(u')')));
            if (shapeOk) {
                const int rest = k + (aggregate ? 2 : 1);
                // Only a column name may follow, with an optional alias or "AS alias". For
                // "max(s.d) AS last", k is 4 after "s .", rest is 6 and the size is 8, so the item
                // qualifies. "d + 1" does not.
                const bool aliasOnly = rest == item.size() || (rest + 1 == item.size())
                                       || (rest + 2 == item.size() && tok(rest)->isWord(u"AS"));
                if (aliasOnly) {
                    if (!qualifier.isEmpty()) {
                        const TableRef *ref = refByAlias(qualifier);
                        if (!ref) {
                            const QString alias = qualifierAlias(qualifier);
                            ref = alias.isEmpty() ? nullptr : refByAlias(alias);
                        }
                        isDate = ref && isDateColumn(*ref, column->value);
                    } else {
                        // An unqualified name is a date if any source has a date field of that
                        // name.
                        for (const TableRef *ref : sources) {
                            if (isDateColumn(*ref, column->value)) {
                                isDate = true;
                                break;
                            }
                        }
                    }
                }
            }
            // There is one flag per item, including items that are not dates, so the flags line up
            // with the result columns.
            dates.append(isDate);
        }
        m_out.dateColumns = dates;
    }

    // ---- where a text meets a date ------------------------------------------------------------

    // Whether the name at `index` is a date field of the statement's tables (of the one its qualifier
    // names), or the DATE of a CAST.
    bool namesDate(int index) const
    {
        // This decides whether a name should make its operand group a date.
        const SqlToken &t = m_tokens[index];
        const int previous = previousSig(index);
        const int next = nextSig(index);
        // The DATE of CAST(x AS DATE) marks x's group as a date.
        if (t.isWord(u"DATE") && previous >= 0 && m_tokens[previous].isWord(u"AS"))
            return true;
        // A name followed by "(" or "." is a function or a qualifier, not a field.
        if (next >= 0 && (m_tokens[next].isPunct(u'(') || m_tokens[next].isPunct(u'.')))
            return false; // a function, or a qualifier
        // In a filter only the given field list decides.
        if (!m_filterFields.isEmpty())
            return m_filterDateFields.contains(t.value.toUpper());
        // The qualifier's table is found by its alias, or by its file name when the statement
        // aliased it otherwise.
        if (previous >= 0 && m_tokens[previous].isPunct(u'.')) {
            const int qualifier = previousSig(previous);
            if (qualifier < 0)
                return false;
            const TableRef *ref = refByAlias(m_tokens[qualifier].value);
            if (!ref) {
                const QString alias = qualifierAlias(m_tokens[qualifier].value);
                ref = alias.isEmpty() ? nullptr : refByAlias(alias);
            }
            return ref && isDateColumn(*ref, t.value);
        }
        // An unqualified name counts if any reference has it, the INSERT or UPDATE target
        // included.
        for (const TableRef &ref : m_refs) {
            if (isDateColumn(ref, t.value))
                return true;
        }
        return false;
    }

    // A string beside + or - becomes a date operand on its own, so "'10.05.2024' - 30" is emitted
    // as a day number minus 30.
    static bool isArithmetic(const SqlToken *t)
    {
        return t && t->kind == SqlTokenKind::Operator && (t->text == u"+" || t->text == u"-");
    }

    // Finds the strings and parameters that meet a date. The statement falls into operand groups: the
    // operands of one comparison, BETWEEN, IN list or assignment, bounded by AND, OR, the clause words, a
    // comma outside a function's arguments and a subquery's parentheses. A group that holds a date field
    // makes its strings and parameters dates, and so does a + or - beside one. A string in such a place
    // that is shaped like a date but names no day is an error, not a text that never matches.
    bool markDateOperands()
    {
        // Clause words that end a group. A filter field of the same name overrides them.
        static const QSet<QString> boundaries = {
            u"AND"_s,   u"OR"_s,    u"WHERE"_s, u"ON"_s,    u"HAVING"_s, u"SET"_s,   u"WHEN"_s,
            u"THEN"_s,  u"ELSE"_s,  u"END"_s,   u"CASE"_s,  u"SELECT"_s, u"FROM"_s,  u"BY"_s,
            u"VALUES"_s, u"INTO"_s, u"JOIN"_s,  u"UNION"_s, u"LIMIT"_s,  u"ORDER"_s, u"GROUP"_s,
            u"DISTINCT"_s};
        struct Group
        {
            QList<int> operands;
            bool meetsDate = false;
        };
        // Each subquery gets its own group and parenthesis stack, and the outer group resumes when
        // the subquery's ")" comes.
        struct Level // the statement, or one subquery
        {
            Group group;
            QList<bool> parens; // open parentheses, true for a function's arguments or an IN list
            int betweens = 0;   // BETWEENs whose AND is still to come
            int cases = 0;      // CASEs whose END is still to come
        };
        QList<Level> levels(1);
        // Only a group that met a date field passes its operands on, and the group is emptied
        // either way.
        auto closeGroup = [&](Group &group) {
            if (group.meetsDate)
                m_dateOperands.unite(QSet<int>(group.operands.cbegin(), group.operands.cend()));
            group = {};
        };
        for (int i = nextSig(-1); i >= 0; i = nextSig(i)) {
            // The tokens of a table reference are skipped, so a path written as a string never
            // becomes a date operand.
            if (const TableRef *ref = refStartingAt(i)) {
                i = ref->last;
                continue;
            }
            const SqlToken &t = m_tokens[i];
            if (t.isPunct(u'(')) {
                const SqlToken *next = sigAt(nextSig(i));
                // "(" before SELECT opens a new level, not a parenthesis of the current one.
                if (next && next->isWord(u"SELECT")) {
                    levels.append(Level{});
                    continue;
                }
                // A function's arguments or an IN list; not a VALUES row or a grouping of conditions.
                const SqlToken *before = sigAt(previousSig(i));
                // IN and function names are not clause words, so their "(" counts as a call. After
                // VALUES, AND and the like it does not.
                levels.last().parens.append(before && before->kind == SqlTokenKind::Identifier
                                            && !boundaries.contains(before->text.toUpper()));
                continue;
            }
            Level &level = levels.last();
            // ")" closes the innermost parenthesis of this level, or else ends the subquery,
            // closing its open group first. A stray ")" at the top is ignored.
            if (t.isPunct(u')')) {
                if (!level.parens.isEmpty()) {
                    level.parens.removeLast();
                } else if (levels.size() > 1) {
                    closeGroup(level.group);
                    levels.removeLast();
                }
                continue;
            }
            // The AND that belongs to a BETWEEN does not split the group, so "d BETWEEN
            // '01.01.2024' AND '31.01.2024'" keeps both strings with d.
            if (t.isWord(u"BETWEEN")) {
                ++level.betweens;
                continue;
            }
            if (t.isWord(u"AND") && level.betweens > 0) {
                --level.betweens;
                continue;
            }
            // A word is a name where a filter has a field of that name, and END outside a CASE is one
            // (the END date of a sheet).
            bool keyword = t.kind == SqlTokenKind::Identifier && boundaries.contains(t.text.toUpper())
                           && !m_filterFields.contains(t.text.toUpper());
            // END is a boundary only while a CASE is open, and it closes that CASE.
            if (t.isWord(u"CASE"))
                ++level.cases;
            else if (keyword && t.isWord(u"END"))
                keyword = level.cases > 0 ? (--level.cases, true) : false;
            // A comma splits inside VALUES rows or grouped lists but not inside a call's arguments
            // or an IN list, so "d IN ('01.01.2024', '02.01.2024')" stays one group. AS inside
            // parentheses, as in CAST, does not split either.
            const bool boundary = keyword || (t.isWord(u"AS") && level.parens.isEmpty())
                                  || (t.isPunct(u',') && (level.parens.isEmpty() || !level.parens.last()))
                                  || t.isPunct(u';');
            if (boundary) {
                closeGroup(level.group);
                continue;
            }
            switch (t.kind) {
            // Strings, double-quoted texts and parameters are the candidates. A double-quoted text
            // is emitted as a string as well.
            case SqlTokenKind::String:
            case SqlTokenKind::QuotedIdentifier:
            case SqlTokenKind::Parameter:
                level.group.operands.append(i);
                if (isArithmetic(sigAt(previousSig(i))) || isArithmetic(sigAt(nextSig(i))))
                    m_dateOperands.insert(i);
                break;
            case SqlTokenKind::Identifier:
            case SqlTokenKind::BracketIdentifier:
                // Any date field anywhere in the group marks the whole group.
                if (namesDate(i))
                    level.group.meetsDate = true;
                break;
            default:
                break;
            }
        }
        // Groups still open at the end are closed, innermost first.
        while (!levels.isEmpty()) {
            closeGroup(levels.last().group);
            levels.removeLast();
        }
        // Parameters are skipped because their values are not known yet. A date-shaped string that
        // names no day, such as '30.02.2024' compared with a date field, fails at its own
        // position.
        for (const int i : std::as_const(m_dateOperands)) {
            const SqlToken &t = m_tokens[i];
            if (t.kind != SqlTokenKind::Parameter && DialectTranslator::isDateShaped(t.value)
                && !DialectTranslator::parseDateText(t.value))
                return fail(u"Неверная дата «%1»"_s.arg(t.value), t.position), false;
        }
        return true;
    }

    // ---- emission ----------------------------------------------------------------------------

    void emit(const QString &text, int sourcePosition)
    {
        // Each piece records the output offset where it starts and the source position of its
        // token. Because sql only grows, the map stays ascending for sourcePosition.
        m_out.positionMap.append({int(m_out.sql.size()), sourcePosition});
        m_out.sql += text;
    }

    // Counting starts at open itself, so the result is open's own partner, or -1 when it is never
    // closed.
    int matchingParen(int open) const
    {
        int depth = 0;
        for (int i = open; i < m_tokens.size(); ++i) {
            if (m_tokens[i].isPunct(u'('))
                ++depth;
            else if (m_tokens[i].isPunct(u')') && --depth == 0)
                return i;
        }
        return -1;
    }

    // A date operand whose text is a real date becomes the number dayNumber gives. Everything
    // else, date-shaped or not, is emitted as a single-quoted string.
    void emitLiteral(int index)
    {
        const SqlToken &t = m_tokens[index];
        const auto date = m_dateOperands.contains(index) ? DialectTranslator::parseDateText(t.value) : std::nullopt;
        if (date)
            emit(QString::number(DialectTranslator::dayNumber(*date)), t.position);
        else
            emit(quoteString(t.value), t.position);
    }

    // This covers the tokens from from up to, but not including, to. Space tokens fall to the
    // default case and are emitted as written.
    void emitRange(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            const SqlToken &t = m_tokens[i];
            const TableRef *ref = refStartingAt(i);
            if (ref) {
                emitTableRef(*ref);
                i = ref->last;
                continue;
            }
            // The "*" of a narrowed star insert is replaced by the shared fields.
            if (i == m_starInsertToken) {
                emit(m_starInsertColumns, t.position);
                continue;
            }
            switch (t.kind) {
            case SqlTokenKind::QuotedIdentifier:
            case SqlTokenKind::String:
                emitLiteral(i);
                break;
            case SqlTokenKind::BracketIdentifier:
                emit(quoteName(t.value), t.position);
                break;
            case SqlTokenKind::Parameter: {
                // Names are lowercased and listed once each in order of first appearance, so :Dat
                // and :DAT are one parameter.
                const QString name = t.value.toLower();
                if (!m_out.parameters.contains(name))
                    m_out.parameters.append(name);
                if (m_dateOperands.contains(i))
                    emit(u"bde_date(:"_s + name + u')', t.position);
                else
                    emit(u':' + name, t.position);
                break;
            }
            case SqlTokenKind::Identifier: {
                const int next = nextSig(i);
                // A CAST without a closing parenthesis or without AS falls through and is emitted
                // as the word itself.
                if (t.isWord(u"CAST") && next >= 0 && m_tokens[next].isPunct(u'(')) {
                    const int close = matchingParen(next);
                    if (close > 0 && emitCast(i, next, close)) {
                        i = close;
                        break;
                    }
                }
                // In a filter a field name is quoted unless it is called as a function, so a field
                // named like a keyword, such as END, stays a name.
                if (m_filterFields.contains(t.text.toUpper()) && !(next >= 0 && m_tokens[next].isPunct(u'('))) {
                    emit(quoteName(t.text), t.position);
                    break;
                }
                // A qualifier that names an aliased table is replaced by the quoted alias.
                if (next >= 0 && m_tokens[next].isPunct(u'.')) {
                    const QString alias = qualifierAlias(t.value);
                    if (!alias.isEmpty()) {
                        emit(quoteName(alias), t.position);
                        break;
                    }
                }
                emit(t.text, t.position);
                break;
            }
            default:
                emit(t.text, t.position);
                break;
            }
        }
    }

    // CAST(x AS type) -> bde_cast(x, 'type'): SQLite would neither cut a CHAR(n) nor read a date.
    bool emitCast(int castToken, int open, int close)
    {
        // The last AS outside nested parentheses separates the expression from the type.
        int depth = 0;
        int as = -1;
        for (int i = open + 1; i < close; ++i) {
            if (m_tokens[i].isPunct(u'('))
                ++depth;
            else if (m_tokens[i].isPunct(u')'))
                --depth;
            else if (depth == 0 && m_tokens[i].isWord(u"AS"))
                as = i;
        }
        if (as < 0)
            return false;
        QString type;
        // The type's tokens are joined without spaces and uppercased, so "char (10)" becomes
        // 'CHAR(10)'.
        for (int i = as + 1; i < close; ++i) {
            if (!m_tokens[i].isSpace())
                type += m_tokens[i].text;
        }
        emit(QStringLiteral("bde_cast("), m_tokens[castToken].position);
        // The operand goes through emitRange, so its table names, dates and parameters are
        // translated like the rest.
        emitRange(open + 1, as);
        emit(QStringLiteral(", ") + quoteString(type.toUpper()) + u')', m_tokens[as].position);
        return true;
    }

    // A reference is identified by its first token.
    const TableRef *refStartingAt(int index) const
    {
        for (const TableRef &ref : m_refs) {
            if (ref.first == index)
                return &ref;
        }
        return nullptr;
    }

    void emitTableRef(const TableRef &ref)
    {
        // The reference is emitted at the position of its first token.
        const int position = m_tokens[ref.first].position;
        QString text = quoteName(ref.table.sqlName);
        // A reference without its own alias gets "AS <base name>" so that qualifiers in the
        // statement still resolve. An explicit alias follows in the token stream as written.
        if (!ref.explicitAlias && ref.context != RefContext::Into)
            text += QStringLiteral(" AS ") + quoteName(ref.alias);
        // A narrowed star insert names its columns after the target.
        if (ref.context == RefContext::Into && m_starInsertToken >= 0)
            text += QStringLiteral(" (") + m_starInsertColumns + u')';
        emit(text, position);
    }

    // ---- ALTER TABLE -------------------------------------------------------------------------

    std::optional<TranslatedStatement> parseAlter(int alter)
    {
        // No SQL is emitted here; the result is the actions together with the file's path.
        m_out.kind = StatementKind::Alter;
        const int table = nextSig(alter);
        if (table < 0 || !m_tokens[table].isWord(u"TABLE"))
            return fail(QStringLiteral("Ожидалось TABLE"), table < 0 ? endPosition() : m_tokens[table].position);
        // The table takes no alias here, and -1 means "(" followed TABLE.
        int i = parseTableRef(table, RefContext::Alter, false);
        if (i < 0)
            return fail(QStringLiteral("Ожидалось имя таблицы"), m_tokens[table].position);
        // The loop reads comma-separated "ADD [COLUMN] name type" and "DROP [COLUMN] name" actions
        // until the end of the text or a final ";".
        for (;;) {
            const int verb = nextSig(i);
            if (verb < 0)
                return fail(QStringLiteral("Ожидалось ADD или DROP"), endPosition());
            AlterAction action;
            if (m_tokens[verb].isWord(u"DROP"))
                action.drop = true;
            else if (!m_tokens[verb].isWord(u"ADD"))
                return fail(QStringLiteral("Ожидалось ADD или DROP"), m_tokens[verb].position);
            int name = nextSig(verb);
            if (name >= 0 && m_tokens[name].isWord(u"COLUMN"))
                name = nextSig(name);
            // The name must be a word or a quoted name, not punctuation, an operator or a number.
            if (name < 0 || m_tokens[name].kind == SqlTokenKind::Punctuation
                || m_tokens[name].kind == SqlTokenKind::Operator || m_tokens[name].kind == SqlTokenKind::Number)
                return fail(QStringLiteral("Ожидалось имя поля"), name < 0 ? endPosition() : m_tokens[name].position);
            // Field names are stored uppercased.
            action.column.name = m_tokens[name].value.toUpper();
            i = name;
            if (!action.drop) {
                i = parseFieldType(name, &action.column);
                if (i < 0)
                    return std::nullopt;
            }
            m_out.alterActions.append(action);
            const int next = nextSig(i);
            if (next < 0)
                break;
            if (m_tokens[next].isPunct(u';') && nextSig(next) < 0)
                break;
            if (!m_tokens[next].isPunct(u','))
                return fail(QStringLiteral("Лишний текст после команды"), m_tokens[next].position);
            i = next;
        }
        // The file is only located, not attached, and its path comes from the single reference.
        if (!resolveTables(false))
            return std::nullopt;
        m_out.alterPath = m_refs.first().path;
        return m_out;
    }

    // type := CHAR(n) | VARCHAR(n) | NUMERIC(w[,d]) | DECIMAL(w[,d]) | FLOAT(w,d) | DATE | BOOLEAN |
    // SMALLINT | INTEGER; returns the last token, -1 on error.
    int parseFieldType(int name, TableColumn *column)
    {
        // An optional parenthesized list of numbers follows the type word and is checked against
        // each type's count.
        const int typeToken = nextSig(name);
        if (typeToken < 0)
            return fail(QStringLiteral("Ожидался тип поля"), endPosition()), -1;
        const QString type = m_tokens[typeToken].text.toUpper();
        QList<int> numbers;
        int last = typeToken;
        const int open = nextSig(typeToken);
        if (open >= 0 && m_tokens[open].isPunct(u'(')) {
            int i = open;
            for (;;) {
                const int number = nextSig(i);
                if (number < 0 || m_tokens[number].kind != SqlTokenKind::Number)
                    return fail(QStringLiteral("Ожидалось число"),
                                number < 0 ? endPosition() : m_tokens[number].position),
                           -1;
                numbers.append(m_tokens[number].text.toInt());
                const int sep = nextSig(number);
                if (sep >= 0 && m_tokens[sep].isPunct(u',')) {
                    i = sep;
                    continue;
                }
                if (sep < 0 || !m_tokens[sep].isPunct(u')'))
                    return fail(QStringLiteral("Ожидалась «)»"), sep < 0 ? endPosition() : m_tokens[sep].position),
                           -1;
                last = sep;
                break;
            }
        }
        // NUMERIC(10,2) gives N 10,2 and NUMERIC(10) gives N 10,0, through value(1). NUMERIC,
        // DECIMAL and FLOAT each accept one or two numbers. The types without parentheses get
        // fixed widths: DATE D 8, BOOLEAN L 1, SMALLINT N 6, INTEGER N 11.
        auto arity = [&](int min, int max) { return numbers.size() >= min && numbers.size() <= max; };
        bool ok = false;
        if ((type == u"CHAR" || type == u"VARCHAR" || type == u"CHARACTER") && arity(1, 1)) {
            *column = TableColumn{column->name, 'C', numbers[0], 0};
            ok = true;
        } else if ((type == u"NUMERIC" || type == u"DECIMAL" || type == u"FLOAT") && arity(1, 2)) {
            *column = TableColumn{column->name, 'N', numbers[0], numbers.value(1)};
            ok = true;
        } else if (type == u"DATE" && arity(0, 0)) {
            *column = TableColumn{column->name, 'D', 8, 0};
            ok = true;
        } else if ((type == u"BOOLEAN" || type == u"LOGICAL") && arity(0, 0)) {
            *column = TableColumn{column->name, 'L', 1, 0};
            ok = true;
        } else if (type == u"SMALLINT" && arity(0, 0)) {
            *column = TableColumn{column->name, 'N', 6, 0};
            ok = true;
        } else if ((type == u"INTEGER" || type == u"INT") && arity(0, 0)) {
            *column = TableColumn{column->name, 'N', 11, 0};
            ok = true;
        }
        if (!ok)
            return fail(QStringLiteral("Неизвестный тип поля «%1»").arg(m_tokens[typeToken].text),
                        m_tokens[typeToken].position),
                   -1;
        // The last token is the closing parenthesis, or the type word when no list follows.
        return last;
    }

    // This holds a reference, so the text must outlive the Translator.
    const QString &m_text;
    // The catalog is null for a filter. It is never used there, because run(true) finds no
    // references.
    TableCatalog *m_catalog;
    SqlError *m_error;
    SqlTokenList m_tokens;
    QList<TableRef> m_refs;
    TranslatedStatement m_out;
    QSet<QString> m_filterFields;
    QSet<QString> m_filterDateFields;
    QSet<int> m_dateOperands; // strings and parameters that meet a date
    // -1 means the statement is not a narrowed star insert.
    int m_starInsertToken = -1;
    QString m_starInsertColumns;
};

} // namespace

std::optional<TranslatedStatement> DialectTranslator::translate(const QString &text, TableCatalog &catalog,
                                                                SqlError *error)
{
    // The catalog locates and attaches each referenced file while the statement is translated.
    return Translator(text, &catalog, error).run(false);
}

std::optional<TranslatedStatement> DialectTranslator::translateFilter(const QString &text, const TableColumns &fields,
                                                                      SqlError *error)
{
    // There is no catalog here: only the given fields name columns, and the text is translated as
    // an expression.
    Translator translator(text, nullptr, error);
    translator.setFilterFields(fields);
    return translator.run(true);
}

} // namespace localsql
