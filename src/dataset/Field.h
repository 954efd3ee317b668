#pragma once

#include "FieldDef.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>

namespace dataset {

class DataSet;

// One column of a data set, reading and writing the data set's active record. Writing is allowed while the
// data set edits or inserts (calculated fields: while it calculates).
class Field
{
public:
    // Called after a new value is in the record.
    using ChangeHandler = std::function<void(Field &)>;
    // Called with the proposed value already readable through the field; returning false rejects it and the
    // field keeps its previous value.
    using ValidateHandler = std::function<bool(Field &)>;
    // Display text of the value; replaces the default formatting.
    using GetTextHandler = std::function<QString(const Field &)>;
    // Text typed by the user; the handler stores what it accepts (returning false rejects the text).
    using SetTextHandler = std::function<bool(Field &, const QString &)>;

    Field(DataSet *dataSet, const FieldDef &def, int index);

    DataSet *dataSet() const { return m_dataSet; }
    const FieldDef &def() const { return m_def; }
    QString fieldName() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    int index() const { return m_index; }

    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_def.name : m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isRequired() const { return m_def.required; }
    void setRequired(bool required) { m_def.required = required; }
    // Value a new record starts with, before the new-record event.
    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant &value) { m_defaultValue = value; }

    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    bool asBoolean() const;
    QString displayText() const;
    QString text() const; // the text an editor shows: the value without the get-text handler

    // Each setter returns false (and leaves the value) when the data set is not editing, the value does not
    // convert to the field's type, or validation rejects it; DataSet::errorString() tells which.
    bool setValue(const QVariant &value);
    bool setAsString(const QString &text);
    bool setAsInteger(int value) { return setValue(value); }
    bool setAsFloat(double value) { return setValue(value); }
    bool setAsDate(const QDate &value) { return setValue(value.isValid() ? QVariant(value) : QVariant()); }
    bool setAsBoolean(bool value) { return setValue(value); }
    bool setText(const QString &text); // through the set-text handler when there is one
    bool clear() { return setValue(QVariant()); }

    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }
    void setOnValidate(ValidateHandler handler) { m_onValidate = std::move(handler); }
    void setOnGetText(GetTextHandler handler) { m_onGetText = std::move(handler); }
    bool hasGetText() const { return bool(m_onGetText); }
    void setOnSetText(SetTextHandler handler) { m_onSetText = std::move(handler); }

private:
    friend class DataSet;

    DataSet *m_dataSet;
    FieldDef m_def;
    int m_index;
    QString m_displayLabel;
    QString m_editMask;
    bool m_readOnly = false;
    QVariant m_defaultValue;
    ChangeHandler m_onChange;
    ValidateHandler m_onValidate;
    GetTextHandler m_onGetText;
    SetTextHandler m_onSetText;
};

} // namespace dataset
