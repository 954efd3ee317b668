/*
 * Edits a field through masks in the "mask;save-literals;blank" notation, translated character by
 * character into a QLineEdit input mask. The mask in force is set again when the own mask is set
 * or the link's state changes, and only when its translation differs from the one last applied. On
 * writing, fieldTextForEdit walks the shown text together with the mask's inputPositions, keeping
 * typed characters and, when the mask asks, literals; maskedText first turns the blank character
 * into spaces. mousePressEvent uses the same positions to keep the caret at the end of what was
 * typed.
 */
#include "DBMaskEdit.h"

#include "Field.h"
#include "FieldDataLink.h"

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {

struct MaskParts
{
    QString mask;
    bool saveLiterals = true;
    QChar blank = u'_';
};

// Example: "!99/99/0000;1;_" gives mask "!99/99/0000", literals saved, blank '_'; a missing part
// keeps the defaults (literals saved, blank '_'), and a second part of "0" drops literals.
MaskParts splitMask(const QString &text)
{
    MaskParts parts;
    // The mask itself may hold an escaped ";": the last two unescaped ";" separate the options.
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash stays together with the character after it, so "\;" remains part of the mask
        // instead of splitting it; a lone backslash at the very end is kept as an ordinary
        // character.
        if (c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
        } else if (c == u';') {
            pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    pieces << current;
    parts.mask = pieces.value(0);
    if (pieces.size() > 1)
        parts.saveLiterals = pieces.at(1).trimmed() != u"0"_s;
    // An empty third part keeps '_' as the blank.
    if (pieces.size() > 2 && !pieces.at(2).isEmpty())
        parts.blank = pieces.at(2).at(0);
    return parts;
}

bool isQtMaskChar(QChar c)
{
    // Characters that have a meaning in a Qt input mask; such a character meant as a literal must
    // be preceded by a backslash.
    return u"AaNnXx90Dd#HhBb><!;\\[]{}"_s.contains(c);
}

// Positions of the mask that the user fills (true) or that are literals (false), in display order.
QList<bool> inputPositions(const QString &mask)
{
    QList<bool> positions;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // Case marks take no place in the shown text.
        if (c == u'!' || c == u'>' || c == u'<')
            continue;
        if (c == u'\\') {
            // The escaped character is a single literal position; ++i steps over it.
            ++i;
            positions << false;
            continue;
        }
        // Example: "!99/99/0000" gives input, input, literal, input, input, literal and four
        // inputs; ">l99cccc" gives seven inputs.
        positions << u"LlAaCc09#"_s.contains(c);
    }
    return positions;
}

} // namespace

DBMaskEdit::DBMaskEdit(QWidget *parent) : DBEdit(parent)
{
    // A mask taken from the field changes as the data set opens or closes, so the mask is worked
    // out again on each state change.
    connect(dataLink(), &FieldDataLink::stateChanged, this, &DBMaskEdit::applyMask);
}

QString DBMaskEdit::icdMask()
{
    return u">l99cccc;1; "_s;
}

QString DBMaskEdit::dateMask()
{
    return u"!99/99/0000;1;_"_s;
}

QString DBMaskEdit::timeMask()
{
    return u"!90:00;1;_"_s;
}

void DBMaskEdit::setEditMask(const QString &mask)
{
    m_editMask = mask;
    applyMask();
    // The value is shown again through the new mask.
    reload();
}

QString DBMaskEdit::effectiveMask() const
{
    if (!m_editMask.isEmpty())
        return m_editMask;
    const dataset::Field *f = field();
    return f ? f->editMask() : QString();
}

void DBMaskEdit::applyMask()
{
    // Compared with what was set, not with inputMask(): Qt gives the mask back in its own spelling, and setting
    // it again would drop the selection.
    const QString mask = toInputMask(effectiveMask());
    if (mask == m_appliedMask)
        return;
    m_appliedMask = mask;
    setInputMask(mask);
}

// Example: "!99/99/0000;1;_" becomes "00.00.9999;_" and "!90:00;1;_" becomes "09:99;_"; ':' is no
// Qt mask character, so it stays bare.
QString DBMaskEdit::toInputMask(const QString &mask)
{
    if (mask.isEmpty())
        return {};
    const MaskParts parts = splitMask(mask);
    QString out;
    const QString &m = parts.mask;
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m.at(i);
        switch (c.unicode()) {
        case '!': // "trim leading blanks" has no counterpart; Qt's "!" means something else
            break;
        // The pair "<>" switches case conversion off, which Qt writes as '!'.
        case '<':
            if (i + 1 < m.size() && m.at(i + 1) == u'>') {
                out += u'!';
                ++i;
            } else {
                out += u'<';
            }
            break;
        case '>':
            out += u'>';
            break;
        case 'L':
            out += u'A';
            break;
        case 'l':
            out += u'a';
            break;
        case 'A':
            out += u'N';
            break;
        case 'a':
            out += u'n';
            break;
        case 'C':
            out += u'X';
            break;
        case 'c':
            out += u'x';
            break;
        // The notations swap the digit letters: '0' here becomes Qt's '9' (digit required) and '9'
        // becomes Qt's '0' (digit allowed).
        case '0':
            out += u'9';
            break;
        case '9':
            out += u'0';
            break;
        case '#':
            out += u'#';
            break;
        case '/':
            out += u'.';
            break; // the date separator of the Russian short date
        case '_':
            out += u' ';
            break;
        case '\\':
            if (i + 1 < m.size()) {
                const QChar literal = m.at(++i);
                // An escaped character keeps its backslash only when Qt would otherwise read it as
                // a mask character.
                if (isQtMaskChar(literal))
                    out += u'\\';
                out += literal;
            }
            break;
        default:
            if (isQtMaskChar(c))
                out += u'\\';
            out += c;
        }
    }
    // Qt takes the character after ';' as the blank shown in empty places.
    out += u';';
    out += parts.blank;
    return out;
}

QString DBMaskEdit::maskedText() const
{
    if (inputMask().isEmpty())
        return text();
    // displayText shows empty places as the blank character; example with blank '_': "12.__.____"
    // becomes "12.  .    ".
    const QChar blank = splitMask(effectiveMask()).blank;
    QString shown = displayText();
    shown.replace(blank, u' ');
    return shown;
}

void DBMaskEdit::mousePressEvent(QMouseEvent *event)
{
    DBEdit::mousePressEvent(event);
    // A click that selected text leaves the caret alone.
    if (inputMask().isEmpty() || hasSelectedText())
        return;
    const QList<bool> positions = inputPositions(splitMask(effectiveMask()).mask);
    const QString shown = maskedText();
    int typedEnd = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Positions past the mask's length count as input. Example: for "12.  .    " the last
        // typed input is at 1, so typedEnd becomes 2.
        if (positions.value(i, true) && shown.at(i) != u' ')
            typedEnd = int(i) + 1;
    }
    // Past the literals that follow, to the next place that takes a character.
    while (typedEnd < positions.size() && !positions.at(typedEnd))
        ++typedEnd;
    // The caret only moves left: a click inside the typed text stays where it landed. In the
    // example, the literal '.' at 2 is skipped, so a click at 8 puts the caret at 3.
    if (cursorPosition() > typedEnd)
        setCursorPosition(typedEnd);
}

QString DBMaskEdit::fieldTextForEdit() const
{
    if (inputMask().isEmpty())
        return DBEdit::fieldTextForEdit();
    const MaskParts parts = splitMask(effectiveMask());
    const QList<bool> positions = inputPositions(parts.mask);
    const QString shown = maskedText();
    QString typed;
    QString stored;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Example: "12:34" from "!90:00;1;_" stores "12:34"; with a second part of 0 it stores
        // "1234".
        const bool input = positions.value(i, true);
        if (input)
            typed += shown.at(i);
        if (input || parts.saveLiterals)
            stored += shown.at(i);
    }
    // Nothing typed into any input position: the field becomes empty, not a row of separators.
    if (typed.trimmed().isEmpty())
        return {};
    return stored;
}

} // namespace widgets
