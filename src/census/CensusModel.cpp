/*
 * Shows the census query's current records as a table, with one extra closing row that holds each
 * count column's sum. The column list is fixed at construction by the census kind. Every read goes
 * by field name through fieldIndex into the query, so the model keeps no rows of its own; reload()
 * must be called after the query is read again. Counts are shown and edited as whole numbers. An
 * edit is posted straight into the query, or is cancelled there and reported through editFailed.
 */
#include "CensusModel.h"

#include "Field.h"
#include "Query.h"

#include <QFont>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace census {

namespace {

// The trailing "|" makes this the upper title level that every movement column shares. Later parts
// of a title add deeper levels after further separators.
const QString kMovement = u"Движение больных за истекшие сутки|"_s;

} // namespace

// The round-the-clock list has 17 columns and the day-hospital list has 13; N9, N10, N12 and N14
// appear only in the first. Column 0 is always the profile name, and isCount relies on that.
QList<CensusModel::Column> CensusModel::columns(bool roundTheClock)
{
    if (roundTheClock) {
        // Titles built on this prefix have at least three levels. N6, for instance, splits into
        // four: the movement level, the admissions level, "из них" and its own words.
        const QString admitted = kMovement + u"поступило больных (без переведенных внутри больницы)|"_s;
        return {
            {u"koiki_lst"_s, u"Наименование койки"_s},
            {u"N1"_s, u"Фактически развернуто коек, включая койки свернутые на ремонт"_s},
            {u"N2"_s, u"В том числе коек свернутых на ремонт"_s},
            {u"N3"_s, kMovement + u"состояло больных на начало истекших суток"_s},
            {u"N4"_s, admitted + u"всего"_s},
            {u"N5"_s, admitted + u"в т.ч. из дневного стационара"_s},
            {u"N6"_s, admitted + u"из них|сельских жителей"_s},
            {u"N7"_s, admitted + u"из них| дети 0-17 лет"_s},
            {u"N8"_s, admitted + u"из них| 60 лет и старше"_s},
            {u"N9"_s, kMovement + u"переведено больных внутри больницы|из других отделений"_s},
            {u"N10"_s, kMovement + u"переведено больных внутри больницы|в другие отделения"_s},
            {u"N11"_s, kMovement + u"выписано больных|всего"_s},
            {u"N12"_s, kMovement + u"выписано больных|в т.ч. |переведеных в другие стационары"_s},
            {u"N13"_s, kMovement + u"выписано больных|в т.ч. |в круглосу- точный стационар"_s},
            {u"N14"_s, kMovement + u"выписано больных|в т.ч. |в дневной стационар"_s},
            {u"N15"_s, kMovement + u"умерло"_s},
            {u"end_day"_s, u"На начало текущего дня состоит больных всего"_s},
        };
    }
    const QString admitted = kMovement + u"поступило больных|"_s;
    return {
        {u"koiki_lst"_s, u"Наименование койки"_s},
        {u"N1"_s, u"Число мест (пациенто- мест в тационаре на дому)"_s},
        {u"N2"_s, u"Среднеме- сячных (годовых) мест"_s},
        {u"N3"_s, kMovement + u"состояло больных на начало истекших суток"_s},
        {u"N4"_s, admitted + u"всего"_s},
        {u"N5"_s, admitted + u"в т.ч. из круглосу- точного стационара"_s},
        {u"N6"_s, admitted + u"из них|сельских жителей"_s},
        {u"N7"_s, admitted + u"из них| дети 0-17 лет"_s},
        {u"N8"_s, admitted + u"из них| 60 лет и старше"_s},
        {u"N11"_s, kMovement + u"выписано больных|всего"_s},
        {u"N13"_s, kMovement + u"выписано больных|в т.ч. в круглосу- точные стационары"_s},
        {u"N15"_s, kMovement + u"умерло"_s},
        {u"end_day"_s, u"На начало текущего дня состоит больных всего"_s},
    };
}

CensusModel::CensusModel(dataset::Query &query, bool roundTheClock, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(columns(roundTheClock))
{
}

void CensusModel::reload()
{
    // An empty reset is enough because nothing is cached. Views then ask rowCount and data again,
    // and those read the query as it is now.
    beginResetModel();
    endResetModel();
}

bool CensusModel::isCount(int column) const
{
    // Every column after the name counts as a number, end_day included: it is right-aligned,
    // rounded and summed on the closing line.
    return column > 0;
}

bool CensusModel::isEditable(int column) const
{
    const QString &field = m_columns.at(column).field;
    // Only N-fields can be edited, and N3 cannot; koiki_lst and end_day stay read-only.
    return field.startsWith(u'N') && field != u"N3";
}

int CensusModel::fieldIndex(int column) const
{
    // The field is looked up by name on each call. The result is -1 when the query is closed or
    // has no such field.
    const dataset::Field *field = m_query.isActive() ? m_query.findField(m_columns.at(column).field) : nullptr;
    return field ? field->index() : -1;
}

QVariant CensusModel::value(int row, int column) const
{
    return m_query.valueAt(row, fieldIndex(column));
}

qint64 CensusModel::total(int column) const
{
    // Each row is rounded before it is added, so the total matches the shown cells. Two rows of
    // 2.4 show 2 and 2 and total 4, where rounding the raw sum would give 5.
    qint64 sum = 0;
    for (int row = 0; row < m_query.recordCount(); ++row)
        sum += std::llround(value(row, column).toDouble());
    return sum;
}

int CensusModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query.isActive())
        return 0;
    // The +1 is the closing row. A closed query gives no rows at all, not even the closing one.
    return m_query.recordCount() + 1;
}

int CensusModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString CensusModel::text(int row, int column) const
{
    // Data rows run from 0 to recordCount-1, so the row numbered recordCount is the closing line.
    const bool closing = row == m_query.recordCount();
    if (!isCount(column))
        return closing ? u"Всего"_s : value(row, column).toString().trimmed();
    return QString::number(closing ? total(column) : std::llround(value(row, column).toDouble()));
}

QVariant CensusModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const bool closing = index.row() == m_query.recordCount();
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::EditRole:
        // The editor starts from the rounded whole number, the same value the cell displays.
        return int(std::llround(value(index.row(), index.column()).toDouble()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (isCount(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
        if (closing) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant CensusModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's default.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_columns.at(section).title;
    return {};
}

Qt::ItemFlags CensusModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The closing row is never editable because its row equals recordCount.
    if (index.row() < m_query.recordCount() && isEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool CensusModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The flags check refuses the closing row and read-only columns before the query is touched.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    bool whole = false;
    const int count = value.toInt(&whole);
    // A value that is not a whole number, such as typed letters, is refused without touching the
    // query.
    if (!whole)
        return false;
    // The query's record numbers start at 1, hence row + 1. Any failing step skips the rest. The
    // error text is read before cancel discards the pending edit.
    if (!m_query.setRecNo(index.row() + 1) || !m_query.edit() ||
        !m_query.field(m_columns.at(index.column()).field).setAsInteger(count) || !m_query.post()) {
        const QString reason = m_query.errorString();
        m_query.cancel();
        Q_EMIT editFailed(reason);
        return false;
    }
    // The row's balance and the closing line follow.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    // The closing line's sums depend on every row, so it is refreshed together with the edited
    // row.
    const int closing = m_query.recordCount();
    Q_EMIT dataChanged(this->index(closing, 0), this->index(closing, columnCount() - 1));
    return true;
}

} // namespace census
