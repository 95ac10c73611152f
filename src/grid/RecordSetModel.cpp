/*
 * Shows the fetched rows of a db::RecordSet as a table whose columns are GridColumns, each bound
 * by field name to a field of the record set. setRecordSet forwards the record set's signals into
 * model resets, row insertions, removals and header updates, and resolveFields rebuilds the
 * column-to-field map whenever the columns or the fields change. data() turns field values into
 * display, edit or check-state values according to each column's editor, and setData() converts
 * typed text or a check state back into a field value and writes it through writeValue. While a
 * change is being announced, m_notifying is set, and fetchMore then defers itself to a queued call
 * instead of reading rows inside the notification.
 */
#include "grid/RecordSetModel.h"

#include "platform/Values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

RecordSetModel::RecordSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordSetModel::setRecordSet(db::RecordSet *records)
{
    // The reset begins before m_records changes, so views drop the old rows before they can ask
    // about the new set; the old set's connections are cut first so its later signals no longer
    // reach this model.
    beginResetModel();
    if (m_records)
        disconnect(m_records, nullptr, this, nullptr);
    m_records = records;
    m_indicatorRow = records ? records->recNo() : -1;
    resolveFields();
    endResetModel();
    // With no record set the model is left with zero rows and every column unbound.
    if (!records)
        return;
    connect(records, &db::RecordSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(records, &db::RecordSet::reset, this, [this] {
        resolveFields();
        m_indicatorRow = m_records->recNo();
        // Views may call fetchMore while the reset is announced; the flag makes that call wait for
        // a queued turn.
        m_notifying = true;
        endResetModel();
        m_notifying = false;
    });
    connect(records, &QObject::destroyed, this, [this] {
        beginResetModel();
        resolveFields();  // no fields any more; the columns keep their kinds
        endResetModel();
    });
    connect(records, &db::RecordSet::rowChanged, this, [this](int row) {
        // With no columns, index(row, -1) would be invalid, so nothing is signalled.
        if (!m_columns.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(records, &db::RecordSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(records, &db::RecordSet::rowInserted, this, [this] { endInsertRows(); });
    connect(records, &db::RecordSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(records, &db::RecordSet::rowRemoved, this, [this] { endRemoveRows(); });
    connect(records, &db::RecordSet::rowsAboutToBeFetched, this, [this](int first, int last) {
        m_notifying = true;
        beginInsertRows({}, first, last);
    });
    connect(records, &db::RecordSet::rowsFetched, this, [this] {
        endInsertRows();
        m_notifying = false;
    });
    connect(records, &db::RecordSet::currentChanged, this, [this](int row) {
        // The vertical header is the record indicator: it marks the current row.
        int old = m_indicatorRow;
        m_indicatorRow = row;
        // Both the old and the new indicator rows are refreshed; the range checks skip a row that
        // no longer exists, for example after removals, and -1, which means no current row.
        if (old >= 0 && old < rowCount())
            emit headerDataChanged(Qt::Vertical, old, old);
        if (row >= 0 && row < rowCount())
            emit headerDataChanged(Qt::Vertical, row, row);
    });
}

void RecordSetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    // Clearing first makes every new column start as non-numeric; resize in resolveFields keeps
    // existing entries, and only this call discards them.
    m_numeric.clear();
    resolveFields();
    endResetModel();
}

void RecordSetModel::resolveFields()
{
    m_fieldIndexes.assign(m_columns.size(), -1);
    // Without a record set, resize keeps the numeric flags already known, so alignment is
    // unchanged while fieldIndexes are all -1 and cells show nothing.
    m_numeric.resize(m_columns.size(), false);
    if (!m_records)
        return;  // the kinds known last stay
    const auto &fields = m_records->fields();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // An empty field name leaves the column unbound without a lookup; the bounds check also
        // guards against an index outside the field list.
        const int field = m_columns[i].fieldName.isEmpty() ? -1 : m_records->fieldIndex(m_columns[i].fieldName);
        m_fieldIndexes[i] = field;
        m_numeric[i] = field >= 0 && size_t(field) < fields.size() && db::isNumericKind(fields[size_t(field)].kind);
    }
}

// Ids are matched case-insensitively; when two columns share an id, the first one wins.
int RecordSetModel::columnIndex(const QString &id) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].id().compare(id, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int RecordSetModel::fieldIndex(int column) const
{
    if (column < 0 || size_t(column) >= m_fieldIndexes.size())
        return -1;
    return m_fieldIndexes[size_t(column)];
}

Qt::Alignment RecordSetModel::cellAlignment(int column) const
{
    const GridColumn &c = m_columns.at(size_t(column));
    Qt::Alignment horizontal = c.alignment & Qt::AlignHorizontal_Mask;
    // An explicit horizontal alignment always wins; its vertical part is ignored here, and data()
    // adds AlignVCenter.
    if (horizontal)
        return horizontal;
    // Only plain text-editor columns over numeric fields default to the right; check boxes,
    // passwords and the rest go to the left.
    if (c.editor == GridColumn::Editor::Text && m_numeric.at(size_t(column)))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void RecordSetModel::setCellAlignment(int column, Qt::Alignment alignment)
{
    m_columns.at(size_t(column)).alignment = alignment;
    // With no rows, index(rowCount() - 1) would be invalid, so nothing is emitted; only the
    // alignment role is reported as changed.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

void RecordSetModel::setHeaderAlignment(int column, Qt::Alignment alignment)
{
    m_columns.at(size_t(column)).headerAlignment = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_records || !m_records->isOpen())
        return 0;
    // Only rows already fetched count; the view learns of more through canFetchMore and fetchMore.
    return m_records->fetchedCount();
}

bool RecordSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_records && m_records->isOpen() && m_records->canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // m_fetchQueued keeps at most one deferred fetch pending, however many times a view asks
    // during one notification.
    if (m_notifying) {
        // asked while telling about a change (a view whose scroll bar is at its end asks
        // again when told about rows just read): after that, not inside it
        if (!m_fetchQueued) {
            m_fetchQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_fetchQueued = false;
                // The queued call goes through the canFetchMore check again, so it does nothing if
                // the set was closed or fully read in the meantime.
                fetchMore({});
            }, Qt::QueuedConnection);
        }
        return;
    }
    // Each fetch reads one chunk; the record set's rowsAboutToBeFetched and rowsFetched signals
    // then drive the insertion.
    m_records->fetchMore(db::DataSet::chunkSize);
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const GridColumn &c = m_columns[size_t(index.column())];
    // Alignment is answered before the field check, so unbound columns still align.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(cellAlignment(index.column()) | Qt::AlignVCenter);
    int field = fieldIndex(index.column());
    if (field < 0)
        return {};
    QVariant value = m_records->value(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        // A check-box column shows no text and no edit text, only its check state.
        if (c.editor == GridColumn::Editor::CheckBox)
            return {};
        if (c.editor == GridColumn::Editor::Password)
            return maskedText(value);
        return displayText(c, value);
    case Qt::EditRole:
        if (c.editor == GridColumn::Editor::CheckBox)
            return {};
        return editText(value);
    case Qt::CheckStateRole:
        if (c.editor != GridColumn::Editor::CheckBox)
            return {};
        return isChecked(index.column(), value) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool RecordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The flags check rejects read-only and unbound columns, so field is a valid index from here
    // on, which checkValue and the fields lookup rely on.
    if (!index.isValid() || index.row() >= rowCount() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const GridColumn &c = m_columns[size_t(index.column())];
    int field = fieldIndex(index.column());
    if (c.editor == GridColumn::Editor::CheckBox) {
        if (role != Qt::CheckStateRole)
            return false;
        // Qt::Checked arrives as the integer 2; any other state counts as unchecked.
        writeValue(index.row(), field, checkValue(index.column(), value.toInt() == Qt::Checked));
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    QVariant converted;
    // Text that does not convert is rejected and nothing is written.
    if (!valueFromText(value.toString(), m_records->fields()[size_t(field)].kind, &converted))
        return false;
    writeValue(index.row(), field, converted);
    return true;
}

void RecordSetModel::writeValue(int row, int field, const QVariant &value)
{
    // A memory table cuts texts to their width when the value goes through its own
    // setter, which works on the current row; edits happen on the current row anyway.
    auto *table = qobject_cast<db::MemTable *>(m_records.data());
    if (table && row == table->recNo())
        table->setValue(table->fields()[size_t(field)].name, value);
    else
        m_records->setValue(row, field, value);
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = m_columns[size_t(index.column())];
    // Unbound, read-only or non-editable columns get only the enabled and selectable flags.
    if (!m_editable || c.readOnly || fieldIndex(index.column()) < 0)
        return f;
    const db::FieldKind kind = m_records->fields()[size_t(fieldIndex(index.column()))].kind;
    // The check-box test comes before the blob test, so a check-box column stays checkable
    // whatever its field's kind.
    if (c.editor == GridColumn::Editor::CheckBox)
        return f | Qt::ItemIsUserCheckable;
    if (kind == db::FieldKind::Blob || kind == db::FieldKind::Bytes)
        return f;
    return f | Qt::ItemIsEditable;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // m_indicatorRow is -1 when there is no current row; then no header shows the marker.
        if (role == Qt::DisplayRole)
            return section == m_indicatorRow ? QStringLiteral("▶") : QString();
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    const GridColumn &c = m_columns[size_t(section)];
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((c.headerAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    return {};
}

bool RecordSetModel::isChecked(int column, const QVariant &value) const
{
    const GridColumn &c = m_columns[size_t(column)];
    // NULL is always unchecked, even when checkedValue is set.
    if (!value.isValid() || value.isNull())
        return false;
    if (c.checkedValue.isValid())
        return value.toString() == c.checkedValue.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Without a configured value or a boolean: "0" and "" are unchecked, while "N" or "5" is
    // checked.
    return value.toString().trimmed() != QLatin1String("0") && !value.toString().isEmpty();
}

QVariant RecordSetModel::checkValue(int column, bool checked) const
{
    const GridColumn &c = m_columns[size_t(column)];
    // Configured values come first; otherwise the value follows the field's kind: true/false for
    // booleans, "1"/"0" for text, 1/0 for everything else.
    if (checked && c.checkedValue.isValid())
        return c.checkedValue;
    if (!checked && c.uncheckedValue.isValid())
        return c.uncheckedValue;
    db::FieldKind kind = m_records->fields()[size_t(fieldIndex(column))].kind;
    if (kind == db::FieldKind::Boolean)
        return checked;
    if (db::isTextKind(kind))
        return checked ? QStringLiteral("1") : QStringLiteral("0");
    return checked ? 1 : 0;
}

QString RecordSetModel::maskedText(const QVariant &value)
{
    // Blank values stay blank, so an empty password remains visibly empty; every other value shows
    // six asterisks.
    return displayText(value).trimmed().isEmpty() ? QString() : QStringLiteral("******");
}

QString RecordSetModel::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // As the platform shows date-times: without the time of day when it is midnight.
        return db::shortDateTimeText(value.toDateTime());
    }
    case QMetaType::QDate:
        return db::dateText(value.toDate());
    case QMetaType::QTime:
        return db::timeSecondsText(value.toTime());
    case QMetaType::Double:
        // Fifteen significant digits, so 0.1 shows as "0.1" rather than with binary noise.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        break;
    }
    // Currency shows fixed with two decimals: 12.5 becomes "12.50".
    if (value.typeId() == qMetaTypeId<db::Currency>())
        return QString::number(value.value<db::Currency>().toDouble(), 'f', 2);
    return value.toString();
}

QString RecordSetModel::displayText(const GridColumn &column, const QVariant &value)
{
    // The column's own format applies only to date-time values; any other value falls back to the
    // general text.
    if (!column.dateTimeFormat.isEmpty() && value.typeId() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime(), column.dateTimeFormat);
    return displayText(value);
}

QString RecordSetModel::editText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return db::dateTimeSecondsText(value.toDateTime());
    if (value.typeId() == qMetaTypeId<db::Currency>())
        return value.value<db::Currency>().toString();
    // Byte arrays have no edit text; flags() makes blob and bytes fields non-editable anyway.
    if (value.typeId() == QMetaType::QByteArray)
        return {};
    return displayText(value);
}

bool RecordSetModel::valueFromText(const QString &typed, db::FieldKind kind, QVariant *value)
{
    using K = db::FieldKind;
    // Text fields keep blanks as typed; all other kinds, Unknown included, are trimmed.
    const QString text = db::isTextKind(kind) ? typed : typed.trimmed();
    if (db::isTextKind(kind) || kind == K::Unknown) {
        *value = text;
        return true;
    }
    // Empty input on a non-text field stores NULL, which clears the field.
    if (text.isEmpty()) {
        *value = QVariant();
        return true;
    }
    bool ok = false;
    switch (kind) {
    case K::SmallInt: case K::Integer: case K::Word: case K::AutoInc: {
        int n = text.toInt(&ok);
        *value = n;
        return ok;
    }
    case K::LargeInt: {
        qint64 n = text.toLongLong(&ok);
        *value = n;
        return ok;
    }
    case K::Float: case K::Bcd: {
        double d = text.toDouble(&ok);
        *value = d;
        return ok;
    }
    case K::Currency: {
        auto c = db::Currency::fromString(text);
        if (!c)
            return false;
        *value = QVariant::fromValue(*c);
        return true;
    }
    case K::DateTime: {
        // Date-times have no time zone, as the engines read them.
        const QDateTime t = db::parseDateTime(text);
        *value = t;
        return t.isValid();
    }
    case K::Date: {
        // Only a ten-character text is parsed as a date; an eight-character text is rejected
        // without parsing.
        const QDate d = text.size() == 10 ? db::parseDate(text) : QDate();
        *value = d;
        return d.isValid();
    }
    case K::Time: {
        const QTime t = db::parseTime(text);
        *value = t;
        return t.isValid();
    }
    case K::Boolean: {
        QString lower = text.toLower();
        if (lower == QLatin1String("1") || lower == QLatin1String("true")) {
            *value = true;
            return true;
        }
        if (lower == QLatin1String("0") || lower == QLatin1String("false")) {
            *value = false;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
