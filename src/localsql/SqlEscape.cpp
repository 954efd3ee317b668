/*
 * Builds quoted SQL texts: literal doubles inner single quotes, so it's becomes 'it''s', and path
 * and likePattern reuse it.
 */
#include "SqlEscape.h"

namespace localsql {

QString SqlEscape::literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString SqlEscape::path(const QString &filePath)
{
    return literal(filePath);
}

QString SqlEscape::likePattern(const QString &searchText)
{
    QString pattern;
    bool escaped = false;
    for (QChar c : searchText) {
        if (c == u'*') {
            pattern += u'%';
        } else if (c == u'?') {
            pattern += u'_';
        } else if (c == u'%' || c == u'_' || c == u'\\') {
            pattern += u'\\';
            pattern += c;
            escaped = true;
        } else {
            pattern += c;
        }
    }
    // ESCAPE is added only when a backslash went in: 50%* gives '50\%%' ESCAPE '\', while a*b
    // gives just 'a%b'.
    return escaped ? literal(pattern) + QStringLiteral(" ESCAPE '\\'") : literal(pattern);
}

QString SqlEscape::date(const QDate &date)
{
    return u'"' + date.toString(QStringLiteral("dd.MM.yyyy")) + u'"';
}

} // namespace localsql
