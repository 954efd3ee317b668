#pragma once

#include "DataControl.h"

#include <QLineEdit>

namespace widgets {

// Text edit bound to one field.
//   setDataSource(src); setDataField(u"NOMIB"_s);
//   maxLength: left at Qt's default, the width of a character field applies
//   charCase: Upper raises every typed letter (Cyrillic included)
//   readOnly: the user's setting; the edit is also read-only while the field cannot be written
// Typing puts the data set into edit; the text is written to the field when the edit is left, Enter is pressed
// or the data set posts. A text the field refuses is reported and stays in the edit.
class DBEdit : public QLineEdit, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(CharCase charCase READ charCase WRITE setCharCase)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    enum class CharCase { Normal, Upper };
    Q_ENUM(CharCase)

    explicit DBEdit(QWidget *parent = nullptr);
    ~DBEdit() override;

    CharCase charCase() const { return m_charCase; }
    void setCharCase(CharCase charCase);
    // Hides QLineEdit's: the user's read-only wish, kept apart from the read-only of an unwritable field.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // Writes a pending text to the field now; false when the field refused it.
    bool commit();
    // Off: a text the field refuses on leaving is kept without a word, for a check of the window's own to
    // explain it.
    void setRefusalReported(bool reported) { m_refusalReported = reported; }
    bool isModified() const { return m_modified; }

protected:
    // Text shown for the field's current value, and the text written back for what the edit shows.
    virtual QString textForField() const;
    virtual QString fieldTextForEdit() const;
    void reload();
    void refreshReadOnly();
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void applyMaxLength();

    CharCase m_charCase = CharCase::Normal;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_loading = false;
    bool m_maxLengthSet = false;
    bool m_refusalReported = true;
};

} // namespace widgets
