#include "platform/RecordSet.h"

#include "platform/Gbk.h"

#include <QMetaType>
#include <algorithm>
#include <numeric>

namespace db {

// ---- RecordSet -----------------------------------------------------------------------

RecordSet::RecordSet(QObject *parent) : QObject(parent) {}

int RecordSet::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const Field &RecordSet::field(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(name));
    return m_fields[size_t(index)];
}

void RecordSet::moveTo(int row)
{
    const int count = recordCount();
    if (count == 0) {
        m_row = -1;
        m_eof = m_bof = true;
    } else {
        m_row = std::clamp(row, 0, count - 1);
        m_eof = m_bof = false;
    }
    emit currentChanged(m_row);
}

void RecordSet::first() { moveTo(0); }
void RecordSet::last() { moveTo(recordCount() - 1); }

void RecordSet::next()
{
    if (m_row + 1 < recordCount()) {
        ++m_row;
        m_bof = false;
        m_eof = false;
        emit currentChanged(m_row);
    } else {
        m_eof = true;
    }
}

void RecordSet::prior()
{
    if (m_row > 0) {
        --m_row;
        m_bof = false;
        m_eof = false;
        emit currentChanged(m_row);
    } else {
        m_bof = true;
    }
}

void RecordSet::setRecNo(int row)
{
    if (row >= 0 && row < recordCount())
        moveTo(row);
}

QVariant RecordSet::value(const QString &fieldName) const
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    if (m_row < 0)
        return {};
    return m_rows[size_t(m_row)][size_t(column)];
}

QVariant RecordSet::value(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= int(m_fields.size()))
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

namespace {

QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        if (v.typeId() == qMetaTypeId<Currency>())
            return v.value<Currency>().toString();
        return v.toString();
    }
}

}  // namespace

QString RecordSet::text(const QString &fieldName) const
{
    return variantText(value(fieldName));
}

void RecordSet::setValue(const QString &fieldName, const QVariant &v)
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    if (m_row < 0)
        throw Error(QStringLiteral("数据集中没有当前记录。"));
    setValue(m_row, column, v);
}

void RecordSet::setValue(int row, int column, const QVariant &v)
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= int(m_fields.size()))
        return;
    m_rows[size_t(row)][size_t(column)] = v;
    emit rowChanged(row);
}

bool RecordSet::locate(const QString &fieldName, const QString &prefix, bool caseInsensitive)
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < recordCount(); ++row) {
        if (variantText(m_rows[size_t(row)][size_t(column)]).startsWith(prefix, cs)) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

void RecordSet::sortRows(
    const std::function<bool(const std::vector<QVariant> &, const std::vector<QVariant> &)> &less)
{
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(m_rows[a], m_rows[b]); });
    emit aboutToReset();
    std::vector<std::vector<QVariant>> sorted;
    sorted.reserve(m_rows.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (int(order[i]) == m_row)
            current = int(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    emit reset();
    if (current >= 0)
        moveTo(current);
}

void RecordSet::replaceContent(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows, bool open)
{
    emit aboutToReset();
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_open = open;
    m_row = -1;
    m_eof = m_bof = true;
    emit reset();
    moveTo(0);
}

void RecordSet::insertRowAt(int row, std::vector<QVariant> values)
{
    row = std::clamp(row, 0, recordCount());
    values.resize(m_fields.size());
    emit rowAboutToBeInserted(row);
    m_rows.insert(m_rows.begin() + row, std::move(values));
    emit rowInserted(row);
    moveTo(row);
}

void RecordSet::removeRowAt(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    emit rowRemoved(row);
    moveTo(row);  // the row that followed, or the new last
}

// ---- DataSet -------------------------------------------------------------------------

DataSet::DataSet(Connection *connection, QObject *parent) : RecordSet(parent), m_connection(connection) {}

void DataSet::read()
{
    std::vector<Field> fields;
    std::vector<std::vector<QVariant>> rows;
    try {
        if (!m_connection)
            throw Error(QStringLiteral("数据集没有指定数据库连接。"));
        auto cursor = m_connection->query(m_commandText, m_params);
        fields = cursor->fields();
        const int columns = int(fields.size());
        while (cursor->next()) {
            std::vector<QVariant> row;
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(cursor->value(c));
            if (!m_filter || m_filter(fields, row))
                rows.push_back(std::move(row));
        }
    } catch (...) {
        close();  // a read that fails leaves the data set closed
        throw;
    }
    replaceContent(std::move(fields), std::move(rows), true);
}

void DataSet::open()
{
    read();
}

void DataSet::close()
{
    if (isOpen() || recordCount() > 0)
        replaceContent({}, {}, false);
}

void DataSet::requery()
{
    read();
}

// ---- MemTable ------------------------------------------------------------------------

MemTable::MemTable(QObject *parent) : RecordSet(parent) {}

void MemTable::setFields(std::vector<Field> fields)
{
    replaceContent(std::move(fields), {}, true);
}

void MemTable::clear()
{
    std::vector<Field> fields = this->fields();
    replaceContent(std::move(fields), {}, true);
}

namespace {

QVariant fitted(const Field &field, const QVariant &v)
{
    if ((field.kind == FieldKind::FixedText || field.kind == FieldKind::WideText) && field.size > 0
        && v.isValid() && !v.isNull())
        return gbk::cutToBytes(variantText(v), field.size);
    return v;
}

}  // namespace

void MemTable::append(const std::vector<QVariant> &values)
{
    std::vector<QVariant> row(fields().size());
    for (size_t i = 0; i < row.size() && i < values.size(); ++i)
        row[i] = fitted(fields()[i], values[i]);
    insertRowAt(recordCount(), std::move(row));
}

void MemTable::removeCurrent()
{
    removeRowAt(recNo());
}

void MemTable::setValue(const QString &fieldName, const QVariant &v)
{
    RecordSet::setValue(fieldName, fitted(field(fieldName), v));
}

}  // namespace db
