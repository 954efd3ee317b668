#pragma once

#include "SheetChecks.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace dataset {
class DataSet;
class Field;
} // namespace dataset

namespace db {
class TData;
}

namespace sheet {

// The rules of the sheet tables of the data module, whichever window edits them: the display and text
// assignment of the coded fields, what a sheet must hold to be written (and its identity stamp), what goes with
// a deleted sheet, the services of a sheet and their rule, and the bed days of the sheet query. Attached for the
// life of the data module.
class SheetRules : public QObject
{
    Q_OBJECT

public:
    // Made right after the data module is created, before its tables open.
    explicit SheetRules(db::TData &data, QObject *parent = nullptr);
    ~SheetRules() override;

    // How the rules' messages reach the user: `error` for the refusal of a service (error icon), else a warning.
    using MessageSink = std::function<void(const QString &text, bool error)>;
    void setMessageSink(MessageSink sink) { m_message = std::move(sink); }

    SheetReferences references() const;

    // The handlers under the names the program knows them by.
    bool MTLBeforePost(dataset::DataSet &sheet);
    bool MTLBeforeDelete(dataset::DataSet &sheet);
    bool MTLBeforeCancel(dataset::DataSet &sheet);
    void MTLAfterScroll();
    bool MTLUSLBeforePost(dataset::DataSet &service);
    void Query_MTLCalcFields(dataset::DataSet &sheets);

    // The services of the current sheet read again (the services query follows the sheet).
    void reopenServices();
    // Removes what is stored under sheet `number` of stay `id`: its treatment leaves and services.
    bool deleteSheetRows(const QVariant &id, int number, QString *error);

private:
    void attachFieldRules(dataset::DataSet &sheet);
    bool intensiveMark() const;
    void say(const QString &text, bool error) const;

    db::TData &m_data;
    MessageSink m_message;
    // The service being changed as it was stored: its own row is no duplicate of it.
    QDate m_editedDate;
    QString m_editedService;
};

} // namespace sheet
