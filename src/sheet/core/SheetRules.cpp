/*
 * Hooks the sheet rules into the data module's MTL, MTLUSL and Query_MTL data sets by assigning
 * their event handlers in the constructor, and clears those handlers in the destructor. On MTL,
 * new records get default values, any insert or edit enables saving in the stay card view, posting
 * checks the sheet and stamps DETECT, and deleting, or cancelling a new sheet, removes its otpusk
 * and MTLUSL rows. Scrolling MTL refreshes the card's sheet page and reopens the services of the
 * new current sheet. MTLUSL gets keyed update SQL and a duplicate check that uses the date and
 * service remembered at beforeEdit. Query_MTL gets a calculated k_day, and every message goes
 * through the optional sink.
 */
#include "SheetRules.h"

#include "SheetCodes.h"

#include "CardEdits.h"
#include "StayCardView.h"
#include "TData.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace sheet {

namespace {

// The fields that attachFieldRules gives a display text and, except for INTENSIV, a text
// assignment; a name the table lacks is skipped there.
const QStringList &codedFieldNames()
{
    static const QStringList names = {u"KURACIA"_s,    u"STAN_OBSL"_s, u"STAN_LECEN"_s, u"KACH_MES"_s, u"RES_LECHEN"_s,
                                      u"ISHOD_LECE"_s, u"EXTREN"_s,    u"INTERRUPT"_s,  u"INTENSIV"_s};
    return names;
}

// A null field gives no value, so codeText can show its no-data text rather than the text of code
// 0.
std::optional<int> valueOf(const dataset::Field &field)
{
    return field.isNull() ? std::nullopt : std::optional<int>(field.asInteger());
}

} // namespace

SheetRules::SheetRules(db::TData &data, QObject *parent) : QObject(parent), m_data(data)
{
    using dataset::DataSet;
    DataSet *sheets = m_data.dataSet(u"MTL"_s);
    const auto enableSave = [this](DataSet &) {
        if (db::StayCardView *view = m_data.stayCardView())
            view->enableSave();
    };
    auto &events = sheets->events();
    // A new sheet starts with OPLAT 1 and INTENSIV, INTERRUPT, EXTREN, APP_KD and APPEND all 0.
    events.onNewRecord = [](DataSet &ds) {
        ds.field(u"OPLAT"_s).setAsInteger(1);
        for (const QString &name : {u"INTENSIV"_s, u"INTERRUPT"_s, u"EXTREN"_s, u"APP_KD"_s})
            ds.field(name).setAsInteger(0);
        ds.field(u"APPEND"_s).setAsInteger(0);
    };
    events.afterInsert = enableSave;
    events.afterEdit = enableSave;
    events.beforeEdit = enableSave;
    // Each before-handler turns a false answer into ds.abort(), which refuses the post, delete or
    // cancel.
    events.beforePost = [this](DataSet &ds) {
        if (!MTLBeforePost(ds))
            ds.abort();
    };
    events.beforeDelete = [this](DataSet &ds) {
        if (!MTLBeforeDelete(ds))
            ds.abort();
    };
    events.beforeCancel = [this](DataSet &ds) {
        if (!MTLBeforeCancel(ds))
            ds.abort();
    };
    events.afterScroll = [this](DataSet &) { MTLAfterScroll(); };
    events.afterOpen = [this](DataSet &ds) { attachFieldRules(ds); };
    // If MTL is already open, its afterOpen has passed, so the field rules are attached here
    // instead.
    if (sheets->isActive())
        attachFieldRules(*sheets);

    auto *services = m_data.query(u"MTLUSL"_s);
    // A service is written as soon as it is posted; a row is known by all its values, which its rule keeps apart.
    const QString sameRow = u" where ID=:OLD_ID and NOM_MTL=:OLD_NOM_MTL and DOKAZ=:OLD_DOKAZ and USLUG=:OLD_USLUG"_s;
    services->setUpdateSql(
        {u"update MTLUSL set DOKAZ=:DOKAZ, USLUG=:USLUG, KOLVO=:KOLVO, ID=:ID, NOM_MTL=:NOM_MTL"_s + sameRow,
         u"insert into MTLUSL (ID, NOM_MTL, DOKAZ, USLUG, KOLVO) "
         u"values (:ID, :NOM_MTL, :DOKAZ, :USLUG, :KOLVO)"_s,
         u"delete from MTLUSL"_s + sameRow});
    // Remembers the stored date and service before an edit, so that MTLUSLBeforePost does not
    // count the row being edited as its own duplicate.
    services->events().beforeEdit = [this](DataSet &ds) {
        m_editedDate = ds.field(u"DOKAZ"_s).asDate();
        m_editedService = ds.field(u"USLUG"_s).asString().trimmed();
    };
    services->events().beforePost = [this](DataSet &ds) {
        if (!MTLUSLBeforePost(ds))
            ds.abort();
    };

    DataSet *sheetQuery = m_data.dataSet(u"Query_MTL"_s);
    // k_day is added only when it is absent and only while Query_MTL is closed, so building the
    // rules twice does not add it twice.
    if (!sheetQuery->findField(u"k_day"_s) && !sheetQuery->isActive())
        sheetQuery->addField(dataset::FieldDef::calculated(u"k_day"_s, dataset::FieldType::Integer));
    sheetQuery->events().onCalcFields = [this](DataSet &ds) { Query_MTLCalcFields(ds); };
}

// Every handler set in the constructor captures this, so each one is cleared here. MTL loses all
// its events, while MTLUSL and Query_MTL lose only the handlers set above.
SheetRules::~SheetRules()
{
    if (dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s))
        sheets->events() = {};
    if (dataset::DataSet *services = m_data.dataSet(u"MTLUSL"_s)) {
        services->events().beforeEdit = {};
        services->events().beforePost = {};
    }
    if (dataset::DataSet *sheetQuery = m_data.dataSet(u"Query_MTL"_s))
        sheetQuery->events().onCalcFields = {};
}

// The lambdas capture this, so the references must not outlive the rules. A closed Mes or Reanim
// answers "unknown" rather than failing.
SheetReferences SheetRules::references() const
{
    SheetReferences refs;
    refs.mesDiagnoses = [this](double code) -> std::optional<QString> {
        dataset::DataSet *mes = m_data.dataSet(u"Mes"_s);
        if (!mes->isActive())
            return std::nullopt;
        // A code that Mes does not hold gives no value. Only a known code is looked up a second
        // time for its trimmed NOZOLOG.
        if (mes->lookup(u"KOD"_s, {code}, u"KOD"_s).isNull())
            return std::nullopt;
        return mes->lookup(u"KOD"_s, {code}, u"NOZOLOG"_s).toString().trimmed();
    };
    refs.reanimKnown = [this](int code) {
        dataset::DataSet *reanim = m_data.dataSet(u"Reanim"_s);
        return reanim->isActive() && !reanim->lookup(u"KOD"_s, {code}, u"KOD"_s).isNull();
    };
    refs.holidays = m_data.holidays();
    refs.programType = m_data.hospitalType();
    return refs;
}

// Takes OUT_STAC from the current stay record. A discharge before kIntensiveDaysFrom makes
// INTENSIV a yes/no mark, and any later discharge makes it a number of days.
bool SheetRules::intensiveMark() const
{
    return intensiveIsMark(m_data.stacion()->field(u"OUT_STAC"_s).asDate());
}

// Without a sink set, messages are dropped and the handlers still refuse as they would otherwise.
void SheetRules::say(const QString &text, bool error) const
{
    if (m_message)
        m_message(text, error);
}

void SheetRules::attachFieldRules(dataset::DataSet &sheet)
{
    for (const QString &name : codedFieldNames()) {
        dataset::Field *field = sheet.findField(name);
        if (!field)
            continue;
        field->setOnGetText([this, name](const dataset::Field &f) {
            const bool mark = intensiveMark();
            // A number of days shows nothing when there is none.
            return codeText(name, valueOf(f), mark);
        });
        if (name == u"INTENSIV"_s)
            continue; // any whole number is a number of days
        // INTENSIV never reaches this point, so typing into it stores whatever number the field
        // itself accepts.
        field->setOnSetText([this, name](dataset::Field &f, const QString &typed) {
            QString message;
            const auto code = codeFromText(name, typed, &message);
            // A text out of range is shown as a warning and rejected, and the field keeps its old
            // value.
            if (!message.isEmpty()) {
                say(message, false);
                return false;
            }
            // A blank text returns true without touching the field, so the stored code stays.
            // Otherwise the answer is whether the field took the code.
            return !code || f.setAsInteger(*code);
        });
    }
}

// Lists every problem that sheetPostProblems finds as one warning and refuses the post. A sheet
// that passes gets its DETECT stamp from the current stay record, and a failed stamp also refuses.
bool SheetRules::MTLBeforePost(dataset::DataSet &sheet)
{
    const QStringList problems = sheetPostProblems(sheet, references());
    if (!problems.isEmpty()) {
        say(messageText(problems), false);
        return false;
    }
    return sheet.field(u"DETECT"_s).setAsString(identityStamp(*m_data.stacion()));
}

// Deletes the otpusk rows first and then the MTLUSL rows, each through its own statement on the
// data directory. The first failure stops the loop, so the otpusk rows may already be gone when
// the MTLUSL delete fails, and the error is written only when a pointer is given.
bool SheetRules::deleteSheetRows(const QVariant &id, int number, QString *error)
{
    for (const QString &table : {u"otpusk"_s, u"MTLUSL"_s}) {
        dataset::Query statement;
        statement.setDatabaseName(m_data.dataDir());
        statement.setSql(u"delete from %1 where ID=:id and NOM_MTL=:nom_mtl"_s.arg(table));
        statement.setParam(u"id"_s, id);
        statement.setParam(u"nom_mtl"_s, number);
        if (!statement.execSql()) {
            if (error)
                *error = statement.errorString();
            return false;
        }
    }
    return true;
}

bool SheetRules::MTLBeforeDelete(dataset::DataSet &sheet)
{
    // Whatever its kind, a sheet takes its rows with it: a number given again must start with none.
    QString error;
    // A failed delete is shown as an error and refuses the sheet's own delete.
    if (!deleteSheetRows(sheet.field(u"ID"_s).value(), sheet.field(u"NOM_MTL"_s).asInteger(), &error)) {
        say(error, true);
        return false;
    }
    return true;
}

bool SheetRules::MTLBeforeCancel(dataset::DataSet &sheet)
{
    // A sheet given up before it was ever written leaves nothing under its number for the next sheet to find:
    // its leaves are written when its window closes and its services one by one.
    const int number = sheet.field(u"NOM_MTL"_s).asInteger();
    // Only a cancelled insert with a number of 1 or more has rows to remove. A cancelled edit, or
    // a new sheet that has no number yet, is let go at once.
    if (sheet.state() != dataset::DataSetState::Insert || number < 1)
        return true;
    QString error;
    if (!deleteSheetRows(sheet.field(u"ID"_s).value(), number, &error)) {
        say(error, true);
        return false;
    }
    return true;
}

// Does nothing without an MTLUSL query or while MTL is closed. An unposted service edit is
// cancelled and lost, and the query is then reopened on the current sheet's ID and NOM_MTL.
void SheetRules::reopenServices()
{
    auto *services = m_data.query(u"MTLUSL"_s);
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    if (!services || !sheets->isActive())
        return;
    if (services->isEditing())
        services->cancel();
    services->close();
    services->setDatabaseName(m_data.dataDir());
    services->setParam(u"id"_s, sheets->field(u"ID"_s).asFloat());
    services->setParam(u"nom_mtl"_s, sheets->field(u"NOM_MTL"_s).asInteger());
    services->open();
}

// Does nothing at all, not even reopening the services, while Mes is closed. The page texts of
// EXTREN, RES_LECHEN and ISHOD_LECE come through the getText set in attachFieldRules, so they show
// code texts rather than numbers.
void SheetRules::MTLAfterScroll()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    dataset::DataSet *mes = m_data.dataSet(u"Mes"_s);
    if (!mes->isActive())
        return;
    if (db::StayCardView *view = m_data.stayCardView()) {
        db::SheetPage page;
        const auto shown = [sheets](const QString &name) { return sheets->field(name).displayText().trimmed(); };
        page.profile = sheets->field(u"profile_lst"_s).asString().trimmed();
        page.emergency = shown(u"EXTREN"_s);
        page.result = shown(u"RES_LECHEN"_s);
        page.outcome = shown(u"ISHOD_LECE"_s);
        // Fills three accompanying-disease slots from ACCOMP1..3, MES_ACC1..3 and ACCOMP_L1..3,
        // and a slot is shown only when its code is not blank.
        for (int n = 1; n <= 3; ++n) {
            auto &accompanying = page.accompanying[n - 1];
            accompanying.code = sheets->field(u"ACCOMP%1"_s.arg(n)).asString().trimmed();
            accompanying.shown = !accompanying.code.isEmpty();
            accompanying.mes = sheets->field(u"MES_ACC%1"_s.arg(n)).asString().trimmed();
            accompanying.actions = actionsText(sheets->field(u"ACCOMP_L%1"_s.arg(n)).asInteger());
        }
        page.service = sheets->field(u"VIDMTL"_s).asInteger() == staycard::kSheetService;
        view->showSheetPage(page);
    }
    reopenServices();
}

// Takes the stay ID from the current stay record and the number from the current sheet, and writes
// both into the service when it passes. The service is then tied to the sheet on screen, whatever
// it held before.
bool SheetRules::MTLUSLBeforePost(dataset::DataSet &service)
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    const QVariant id = m_data.stacion()->field(u"ID"_s).value();
    const int number = sheets->field(u"NOM_MTL"_s).asInteger();
    ServiceRow row;
    row.sheetStart = sheets->field(u"START"_s).asDate();
    row.sheetEnd = sheets->field(u"END"_s).asDate();
    row.date = service.field(u"DOKAZ"_s).asDate();
    row.service = service.field(u"USLUG"_s).asString().trimmed();
    row.count = service.field(u"KOLVO"_s).asInteger();

    bool duplicate = false;
    // The duplicate check runs only for a valid date with a non-blank service. A failed count
    // query counts as 0.
    if (row.date.isValid() && !row.service.isEmpty()) {
        dataset::Query same;
        same.setDatabaseName(m_data.dataDir());
        same.setSql(u"select count(*) as KOLVO from MTLUSL where ID=:id and DOKAZ=:dokaz and USLUG=:uslug and "
                    u"NOM_MTL=:nom_mtl"_s);
        same.setParam(u"id"_s, id);
        same.setParam(u"dokaz"_s, row.date);
        same.setParam(u"uslug"_s, row.service);
        same.setParam(u"nom_mtl"_s, number);
        int stored = same.open() ? same.field(u"KOLVO"_s).asInteger() : 0;
        // The row being changed is stored too: it is no duplicate of itself.
        if (service.state() == dataset::DataSetState::Edit && m_editedDate == row.date &&
            m_editedService == row.service)
            --stored;
        // Example: changing only KOLVO of a stored row counts 1, and subtracting the row itself
        // leaves 0, so it is no duplicate. Changing USLUG to a service already stored that day
        // counts 1 with nothing subtracted, so it is a duplicate.
        duplicate = stored > 0;
    }
    const QStringList problems = serviceProblems(row, duplicate);
    if (!problems.isEmpty()) {
        // Problems with a service are shown as an error, unlike the sheet's warning, and refuse
        // the post.
        say(messageText(problems), true);
        return false;
    }
    return service.field(u"ID"_s).setValue(id) && service.field(u"NOM_MTL"_s).setAsInteger(number);
}

// Fills k_day for each Query_MTL record from its START and END, using the data module's hospital
// type and holidays, and turns the result into whole days with wholeDays.
void SheetRules::Query_MTLCalcFields(dataset::DataSet &sheets)
{
    const qint64 days = db::Day_Kalc(u"00:00"_s, u"01:00"_s, sheets.field(u"END"_s).asDate(),
                                     sheets.field(u"START"_s).asDate(), 1, 0, m_data.hospitalType(), m_data.holidays());
    sheets.field(u"k_day"_s).setAsInteger(db::wholeDays(days));
}

} // namespace sheet
