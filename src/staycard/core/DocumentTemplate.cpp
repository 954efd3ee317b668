/*
 * Checks an identity document's series and number against the letter templates of its kind, and
 * words the refusal. The series is walked alongside its template one character at a time, where R
 * may take a whole run of Roman digits. The number is checked by its length bounds and then
 * position by position. Texts and templates are trimmed before either check.
 */
#include "DocumentTemplate.h"

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isRussianCapital(QChar c)
{
    return (c >= u'А' && c <= u'Я') || c == u'Ё';
}

bool isRomanDigit(QChar c)
{
    return u"IVXLC1УХЛС"_s.contains(c);
}

bool seriesMatches(const QString &s, const QString &ts)
{
    // S and R may match no character, so they do not count toward the least length; without an R
    // the series may not be longer than its template.
    const qsizetype required = ts.size() - ts.count(u'S') - ts.count(u'R');
    if (s.size() < required)
        return false;
    if (!ts.contains(u'R') && s.size() > ts.size())
        return false;
    qsizetype p = 0;
    for (QChar t : ts) {
        // Template letters past the end of a long-enough series are passed over. For "XII-АБ"
        // against "R-ББ", R takes "XII", then "-", "А" and "Б" each match one position.
        if (p >= s.size()) {
            ++p;
            continue;
        }
        const QChar c = s.at(p);
        bool ok = true;
        if (t == u'9')
            ok = isDigit(c);
        else if (t == u' ' || t == u'-')
            ok = c == t;
        else if (t == u'Б')
            ok = isRussianCapital(c);
        else if (t == u'R' && isRomanDigit(c)) {
            while (p < s.size() && isRomanDigit(s.at(p)))
                ++p;
            continue;
        }
        if (!ok)
            return false;
        ++p;
    }
    return true;
}

bool numberMatches(const QString &n, const QString &tn)
{
    // Only 0 is optional, so "9999990" takes 6 or 7 characters; a 9 needs a digit, a blank needs a
    // blank, and any other letter takes anything.
    const qsizetype required = tn.size() - tn.count(u'0');
    if (n.size() < required || n.size() > tn.size())
        return false;
    for (qsizetype i = 0; i < tn.size() && i < n.size(); ++i) {
        if (tn.at(i) == u'9' && !isDigit(n.at(i)))
            return false;
        if (tn.at(i) == u' ' && n.at(i) != u' ')
            return false;
    }
    return true;
}

} // namespace

bool DocumentTemplate::matches(const QString &series, const QString &number, const QString &seriesTemplate,
                               const QString &numberTemplate)
{
    return seriesMatches(series.trimmed(), seriesTemplate.trimmed()) &&
           numberMatches(number.trimmed(), numberTemplate.trimmed());
}

QStringList DocumentTemplate::mismatchMessage() const
{
    return {u"Не верный формат серии/номера документа, удостоверяющего личность:"_s,
            u"    "_s + name.trimmed(),
            u"    Шаблон серии: "_s + seriesTemplate.trimmed() + u"   Шаблон номера: "_s + numberTemplate.trimmed(),
            u"    где:"_s,
            u"      R - римское число, заданное символами \"I\",\"V\",\"X\",\"L\",\"C\""_s,
            u"          или \"1\",\"У\",\"Х\",\"Л\",\"С\""_s,
            u"      9 - любая десятичная цифра (обязательная)"_s,
            u"      0 - любая десятичная цифра (необязательная, может отсутствовать)"_s,
            u"      Б - любая русская заглавная буква"_s,
            u"      S - символ не контролируется"_s,
            u"      \"-\" - (тире/дефис)"_s};
}

} // namespace staycard
