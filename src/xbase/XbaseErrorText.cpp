/*
 * Turns engine error codes and repair records into Russian sentences for users: sentence() picks
 * one text per code around the file name, userErrorText() puts the engine's detail on a new line
 * after it, and the other two helpers word a stored value a field cannot give and a header repair.
 */
#include "XbaseErrorText.h"

#include "Codepage.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace xbase {

namespace {

// One sentence per code; codes without their own wording, and any value outside the switch, end in
// the generic sentence after it.
QString sentence(XbaseErrorCode code, const QString &file)
{
    switch (code) {
    case XbaseErrorCode::Locked:
    case XbaseErrorCode::NeedExclusive:
        return u"Таблица %1 занята другой программой."_s.arg(file);
    case XbaseErrorCode::NotFound:
        // Also a missing field, tag or record: then the file itself is there.
        return QFileInfo::exists(file) ? u"В файле %1 нет нужного поля, индекса или записи."_s.arg(file)
                                       : u"Файл %1 не найден."_s.arg(file);
    case XbaseErrorCode::BadFile:
        return u"Файл %1 повреждён."_s.arg(file);
    case XbaseErrorCode::Io:
        return u"Файл %1 не удалось прочитать или записать."_s.arg(file);
    case XbaseErrorCode::ReadOnly:
        return u"Файл %1 недоступен для записи."_s.arg(file);
    case XbaseErrorCode::BadValue:
        return u"Значение не подходит для поля таблицы %1."_s.arg(file);
    case XbaseErrorCode::DuplicateKey:
        return u"В таблице %1 уже есть запись с таким ключом."_s.arg(file);
    case XbaseErrorCode::NotOpen:
        return u"Таблица %1 не открыта."_s.arg(file);
    case XbaseErrorCode::InvalidArgument:
    case XbaseErrorCode::None:
        break;
    }
    return u"Ошибка при работе с таблицей %1."_s.arg(file);
}

} // namespace

QString userErrorText(XbaseErrorCode code, const QString &file, const QString &detail)
{
    // Native separators make the path read as the platform shows it, for example with backslashes
    // on Windows.
    const QString text = sentence(code, QDir::toNativeSeparators(file));
    return detail.isEmpty() ? text : text + u'\n' + detail;
}

QString userErrorText(const XbaseError &error, const QString &file)
{
    return userErrorText(error.code, file, error.message);
}

QString unreadableValueText(const DbfField &field, QByteArrayView raw)
{
    // The stored bytes are trimmed and decoded before being quoted; only a Date field is called a
    // date that does not exist, every other kind "не число".
    return u"поле %1 «%2» — %3"_s.arg(field.name, Codepage::decode(trimmedFieldBytes(raw)),
                                     field.kind() == DbfFieldKind::Date ? u"такой даты нет"_s : u"не число"_s);
}

QString repairText(const DbfRepair &repair)
{
    const QString file = QFileInfo(repair.path).fileName();
    switch (repair.kind) {
    case DbfRepairKind::OverstatedCount:
        return u"Исправлено число записей в заголовке %1: было %2, в файле %3"_s.arg(file).arg(repair.headerCount).arg(
            repair.records);
    // An interrupted append shares the sentence after the switch, which reports only the record
    // count.
    case DbfRepairKind::InterruptedAppend:
        break;
    }
    return u"Восстановлена прерванная запись в %1: записей %2"_s.arg(file).arg(repair.records);
}

} // namespace xbase
