/*
 * Runs the stay card check on the data module's current stay and acts on its result. KontrolRec
 * and btIngorClick each clear the results window, build directory references from the data and
 * reference directories, run either the full check or the out-of-region check on the stay's
 * values, and pass the result to finish(). finish() first posts the check's corrections into the
 * stay table, then reports an error, or fills the results window and shows it modally with a
 * discard action bound only for that showing.
 */
#include "CardCheckRunner.h"

#include "CardCheck.h"
#include "CardCheckData.h"
#include "CardDiscard.h"
#include "DirectoryCardReferences.h"
#include "FailureReport.h"
#include "Tkontr.h"

#include "DataSet.h"
#include "Field.h"
#include "MessageService.h"
#include "TData.h"
#include "Table.h"

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

// A missing stay table and any state other than Edit or Insert count as Browse.
CardCheckInput::State stateOf(const dataset::DataSet *stay)
{
    switch (stay ? stay->state() : dataset::DataSetState::Browse) {
    case dataset::DataSetState::Edit:
        return CardCheckInput::State::Edit;
    case dataset::DataSetState::Insert:
        return CardCheckInput::State::Insert;
    default:
        return CardCheckInput::State::Browse;
    }
}

} // namespace

CardCheckRunner::CardCheckRunner(db::TData &data, Tkontr &results, QWidget *parent)
    : m_data(data), m_results(results), m_parent(parent)
{
}

// The corrections are posted even when the check then fails, as the check made them before any finding.
bool CardCheckRunner::finish(const CardCheckResult &result)
{
    dataset::Table *stay = m_data.stacion();
    if (stay && !result.corrections.fieldNames().isEmpty()) {
        // A table already in edit is used as it is; otherwise edit() must succeed. Each setValue
        // runs only while every earlier step succeeded, and a failure in edit, a field or post is
        // reported with the table's error while the result is still handled below.
        bool posted = stay->isEditing() || stay->edit();
        for (const QString &field : result.corrections.fieldNames())
            posted = posted && stay->field(field).setValue(result.corrections.value(field));
        if (!posted || !stay->post())
            forms::reportFailure(m_parent, stay->errorString());
    }
    // A failed lookup inside the check is reported without opening the results window.
    if (!result.error.isEmpty()) {
        forms::reportFailure(m_parent, result.error);
        return false;
    }
    if (result.findings.isEmpty())
        return true;
    m_results.setLines(result.lines());
    // The action cancels the card's unposted changes through discardCardChanges; a failure there
    // is reported, not returned.
    m_results.setDiscardHandler([this] {
        QString error;
        if (!discardCardChanges(m_data, &error))
            forms::reportFailure(m_parent, error);
    });
    m_results.showModal();
    // The window serves other checks too, whose discarding is their own.
    m_results.setDiscardHandler({});
    return false;
}

bool CardCheckRunner::KontrolRec(int flag, bool careGroupShown)
{
    m_results.clearLines();
    DirectoryCardReferences references(m_data.dataDir(), m_data.spravDir());
    const bool passed = finish(
        CardCheck(references).run(CardCheckData::fromCurrentStay(m_data, stateOf(m_data.stacion()), careGroupShown)));
    // With flag 0 a passing check is silent; with 1 it also says so.
    if (passed && flag == 1)
        widgets::MessageService::information(m_parent, u"В текущей записи критических ошибок не найдено"_s);
    return passed;
}

void CardCheckRunner::btIngorClick()
{
    m_results.clearLines();
    DirectoryCardReferences references(m_data.dataDir(), m_data.spravDir());
    // The result is not returned and no clean-pass message is shown; the care group is taken as
    // not shown.
    finish(CardCheck(references).outOfRegion(CardCheckData::fromCurrentStay(m_data, stateOf(m_data.stacion()), false)));
}

} // namespace staycard
