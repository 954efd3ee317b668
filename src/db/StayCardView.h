#pragma once

#include <QString>

namespace db {

// What the stay card shows of the identification of the current stay (the strip above the pages).
struct IdentificationState
{
    // The identification label is shown only for a stay with at least one sheet paid by the fund.
    bool shown = false;
    QString text;           // "Запись идентифицирована" or "Запись не прошла идентификацию!"
    bool identified = false; // green text when true, red otherwise
    // "МКОД:" and the organisation name; hidden unless the stay is identified.
    bool organisationShown = false;
    QString organisation;        // the short name from mo.dbf, or "Не установлен!"
    bool organisationKnown = false; // green when known, red otherwise
};

// What the stay card's sheet page shows of the current sheet below the sheet grid.
struct SheetPage
{
    QString profile;   // "Профиль коек: "
    QString emergency; // "Экстренная госпитализация: "
    QString result;    // "Результат лечения:"
    QString outcome;   // "Исход лечения: "
    struct Accompanying
    {
        bool shown = false; // the disease is entered
        QString mes;
        QString code;
        QString actions;
    } accompanying[3];
    bool service = false; // "МТЛ на услугу:" Да / Нет
};

// The operations of the stay card window that the data module's record rules use. The window implements it
// and registers itself with TData::setStayCardView while it exists (and TData::setStayWindowOpen while shown);
// with no view registered the rules skip these steps and only change data. The rules' messages go through
// TData::setMessageSink, their status-bar texts through TData::setStatusSink.
class StayCardView
{
public:
    virtual ~StayCardView() = default;

    // "Сохранить" becomes enabled: the stay, an operation or the death row went into edit.
    virtual void enableSave() = 0;
    // "Проверка иногороднего" (btIngor): enabled only for an out-of-region patient paid by the fund.
    virtual void setForeignCheckEnabled(bool enabled) = 0;
    // "Изменить данные  документов", the page control, "Печать", "Поиск" and "Контроль" together:
    // a stay without an identifier cannot be edited.
    virtual void setCardEnabled(bool enabled) = 0;
    // "Выдан больничный лист" checked (and the sick-leave group shown) or unchecked.
    virtual void setSickLeaveIssued(bool issued) = 0;
    // The "Проведено дней" label: the day count of the stay as text.
    virtual void setDayCount(const QString &text) = 0;
    // The two intoxication check boxes, "Алкогольного" and "Наркотического".
    virtual void setIntoxication(bool alcohol, bool drugs) = 0;
    // The warning beside KOD_MES; an empty text clears it.
    virtual void setMesWarning(const QString &text) = 0;
    // The operations grid shown and "Удалить операцию" enabled when the stay has operations.
    virtual void setOperationsPresent(bool present) = 0;
    // The sheets grid shown and "Удалить МТЛ", "Изменить МТЛ" enabled when the stay has sheets.
    virtual void setSheetsPresent(bool present) = 0;
    // The representative's "Удалить" button.
    virtual void setRepresentativeDeletable(bool enabled) = 0;
    // The identification strip above the pages.
    virtual void setIdentification(const IdentificationState &state) = 0;
    // The label and editor of the place of work or study (F_PLACEW).
    virtual void setPlaceOfWorkVisible(bool visible) = 0;
    // The label "Статус ребенка" and the child-status selector (F_STATUS).
    virtual void setChildStatusVisible(bool visible) = 0;
    // A rejected birth date: the focus goes back to the birth-date editor (the message is already shown).
    virtual void focusBirthDate() = 0;
    // The sheet page below the grid, after the sheet cursor moved or a sheet window closed.
    virtual void showSheetPage(const SheetPage &page) { Q_UNUSED(page) }
};

} // namespace db
