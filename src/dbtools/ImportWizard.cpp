/*
 * Prepares the import wizard's data. It opens a source file of the chosen format, lists its sheets
 * or tables and fields, and maps destination fields to source fields. It then fills a five-row
 * preview and copies all rows into an in-memory table. Calls follow the wizard's order:
 * setDestination, checkFile (then openSheet for Excel or Access), buildMapping, buildPreview,
 * runImport and finish. Destination fields named RECID are left out throughout; m_destIndex keeps
 * each remaining field's column in the destination. mapRows reads the map table, as it stands at
 * call time, back into source column indexes.
 */
#include "dbtools/ImportWizard.h"

#include "core/Program.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace dbtools {

namespace {

const QString SourceField = QStringLiteral("source_fieldname");
const QString ImportLabel = QStringLiteral("正在预处理数据，请稍候...");

bool isRecId(const QString &name)
{
    // RECID is matched in any case, so "recid" and "RecId" are skipped too.
    return name.compare(QLatin1String("RECID"), Qt::CaseInsensitive) == 0;
}

}  // namespace

ImportWizard::ImportWizard()
{
    m_sourceFields.setObjectName(QStringLiteral("dxMemData_sourcefieldlist"));
    m_sourceFields.setFields({{SourceField, db::FieldKind::WideText, 60}});
    m_map.setObjectName(QStringLiteral("dxMemData_map"));
    m_map.setFields({{QStringLiteral("dest_fieldname"), db::FieldKind::WideText, 60},
                     {QStringLiteral("dest_displaylabel"), db::FieldKind::WideText, 100},
                     {SourceField, db::FieldKind::WideText, 60},
                     {QStringLiteral("key_flag"), db::FieldKind::SmallInt, 0},
                     // the row number the grid shows
                     {QStringLiteral("row_no"), db::FieldKind::Integer, 0}});
    m_preview.setObjectName(QStringLiteral("dxMemData_preview"));
    m_data.setObjectName(QStringLiteral("dxMemData_data"));
}

ImportWizard::~ImportWizard() = default;

void ImportWizard::setDestination(db::RecordSet *destination, const QStringList &displayLabels)
{
    // The destination is not owned here. All derived lists are rebuilt, and a null destination
    // leaves them empty.
    m_destination = destination;
    m_destFields.clear();
    m_destLabels.clear();
    m_destIndex.clear();
    if (!destination)
        return;
    const auto &fields = destination->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (isRecId(fields[i].name))
            continue;
        m_destFields.push_back(fields[i]);
        // Labels are taken by the destination's own column index, counting a skipped RECID. A
        // missing or empty label falls back to the field name. Example: fields RECID, a, b with
        // labels x, y, z give a the label y and b the label z.
        const QString label = qsizetype(i) < displayLabels.size() ? displayLabels[qsizetype(i)] : QString();
        m_destLabels << (label.isEmpty() ? fields[i].name : label);
        // The field's position in the destination, which runImport uses to copy the existing rows.
        m_destIndex.push_back(int(i));
    }
}

QString ImportWizard::fileFilter() const
{
    switch (format) {
    // Each filter is a description and a pattern joined by '|', with the extension in upper case.
    case SourceFormat::Dbase: return QStringLiteral("DBF Files(*.dbf)|*.DBF");
    case SourceFormat::Excel: return QStringLiteral("Excel Files(*.xls)|*.XLS");
    case SourceFormat::Paradox: return QStringLiteral("Paradox Files(*.db)|*.DB");
    case SourceFormat::Access: return QStringLiteral("Access Files(*.mdb)|*.MDB");
    }
    // Reached only for a format value outside the enumeration.
    return {};
}

void ImportWizard::closeSource()
{
    // Both source handles are released, so a new check never reuses a table or connection from an
    // earlier file.
    m_source.reset();
    m_access.reset();
    m_sheetNames.clear();
}

void ImportWizard::writeParadoxDsn(const QString &dsnPath, const QString &folder)
{
    IniFile file(dsnPath);
    // The file's text is loaded, the ODBC section is erased and written anew, and the whole text
    // is saved, so other sections are kept.
    IniText text = file.loadForUpdate();
    const QString section = QStringLiteral("ODBC");
    text.eraseSection(section);
    const std::pair<const char *, QString> keys[] = {
        {"DRIVER", QStringLiteral("Microsoft Paradox Driver (*.db)")},
        {"UID", QStringLiteral("admin")},
        {"UserCommitSync", QStringLiteral("Yes")},
        {"Threads", QStringLiteral("3")},
        {"SafeTransactions", QStringLiteral("0")},
        {"ParadoxUserName", QStringLiteral("admin")},
        {"ParadoxNetStyle", QStringLiteral("4.x")},
        {"ParadoxNetPath", QStringLiteral("C:\\")},
        {"PageTimeout", QStringLiteral("600")},
        {"MaxScanRows", QStringLiteral("8")},
        {"MaxBufferSize", QStringLiteral("2048")},
        {"FIL", QStringLiteral("Paradox 5.X")},
        {"DriverId", QStringLiteral("538")},
        {"DefaultDir", folder},
        {"CollatingSequence", QStringLiteral("ASCII")},
    };
    for (const auto &[key, value] : keys)
        text.writeString(section, QLatin1String(key), value);
    file.save(text);
}

bool ImportWizard::checkFile()
{
    // Every check starts from nothing, so a false result leaves no source open.
    closeSource();
    const QString file = fileName.trimmed();
    if (file.isEmpty()) {
        showMessage(QStringLiteral("请选择数据源文件!"));
        return false;
    }
    const QFileInfo info(file);
    if (!info.isFile()) {
        showMessage(QStringLiteral("数据源文件不存在!"));
        return false;
    }
    // Native separators, because this folder becomes the DefaultDir of the Paradox DSN.
    const QString folder = QDir::toNativeSeparators(info.absolutePath());

    switch (format) {
    case SourceFormat::Excel:
        // For Excel and Access only the sheet or table names are read here; the source itself
        // opens in openSheet once a name is chosen.
        m_sheetNames = tablefile::excelSheetNames(file);
        return true;
    case SourceFormat::Access: {
        auto connection = std::make_unique<db::Connection>(connstr::accessClosed(file, accessPassword.trimmed()));
        // If opening throws, the error leaves checkFile and the unique_ptr frees the connection;
        // m_access is set only after a successful open.
        connection->open();
        m_sheetNames = connection->tableNames();
        m_access = std::move(connection);
        return true;
    }
    case SourceFormat::Dbase:
    case SourceFormat::Paradox:
        break;
    }

    const bool dbase = format == SourceFormat::Dbase;
    // Paradox additionally writes a DSN file in the program folder, pointing at the table's
    // folder, before the table is opened.
    if (!dbase)
        writeParadoxDsn(Program::instance().inProgramFolder(QStringLiteral("Temp.dsn")), folder);
    // The "connection" is the folder of tables.
    if (!QFileInfo(info.absolutePath()).isReadable()) {
        showMessage(QStringLiteral("数据源联接失败!"));
        return false;
    }
    try {
        // codePage is passed to the table reader. A format error is shown with the file kind and
        // the reader's error text.
        m_source = dbase ? tablefile::openDbf(info.absoluteFilePath(), codePage)
                         : tablefile::openParadox(info.absoluteFilePath(), codePage);
    } catch (const Error &e) {
        m_source.reset();
        showMessage((dbase ? QStringLiteral("DBASE文件格式错误!") : QStringLiteral("PARADOX文件格式错误!"))
                    + QLatin1Char('\r') + e.text());
        return false;
    }
    // Only dBase and Paradox fill the source field list here; the other formats do so in
    // openSheet.
    rebuildSourceFields();
    return true;
}

void ImportWizard::openSheet(const QString &name)
{
    // The previous sheet closes first. With Access but no open connection, the source stays empty
    // and only the blank entry is listed.
    m_source.reset();
    if (format == SourceFormat::Excel)
        m_source = tablefile::openExcelSheet(fileName.trimmed(), name);
    else if (m_access)
        m_source = tablefile::openDatabaseTable(*m_access, name);
    rebuildSourceFields();
}

void ImportWizard::rebuildSourceFields()
{
    m_sourceFields.clear();
    // A blank first row stands for "no source field", so a destination field can be left unmapped.
    m_sourceFields.append({QString()});
    if (m_source)
        for (const db::Field &f : m_source->fields())
            m_sourceFields.append({f.name});
    m_sourceFields.first();
}

void ImportWizard::buildMapping()
{
    m_map.clear();
    QStringList keys;
    // Key names are trimmed and upper-cased, so a key field matches regardless of case or
    // surrounding spaces.
    for (const QString &k : m_keyFields)
        keys << k.trimmed().toUpper();
    const std::vector<db::Field> none;
    const std::vector<db::Field> &source = m_source ? m_source->fields() : none;
    // Each destination field gets one map row, in destination order. A source field matches by
    // name or by display label, ignoring case: a destination "amount" labelled "Total" matches a
    // source "TOTAL".
    for (size_t i = 0; i < m_destFields.size(); ++i) {
        const QString &name = m_destFields[i].name;
        const QString &label = m_destLabels[qsizetype(i)];
        QString match;
        for (const db::Field &s : source)  // the last match wins
            if (s.name.compare(name, Qt::CaseInsensitive) == 0 || s.name.compare(label, Qt::CaseInsensitive) == 0)
                match = s.name;
        // key_flag is 1 for key fields and null otherwise; row_no counts from 1.
        m_map.append({name, label, match, keys.contains(name.trimmed().toUpper()) ? QVariant(1) : QVariant(),
                      int(i) + 1});
    }
    m_map.first();
}

std::vector<ImportWizard::MapRow> ImportWizard::mapRows() const
{
    std::vector<MapRow> rows;
    // Map rows are read by position, so row r stays paired with destination field r as
    // buildMapping created them.
    const int sourceColumn = m_map.fieldIndex(SourceField);
    const int keyColumn = m_map.fieldIndex(QStringLiteral("key_flag"));
    for (int r = 0; r < m_map.recordCount(); ++r) {
        const QString source = m_map.value(r, sourceColumn).toString();
        int column = -1;
        // Here source names are compared exactly, unlike in buildMapping. An empty or unknown name
        // gives column -1, meaning unmapped.
        if (!source.isEmpty() && m_source) {
            const auto &fields = m_source->fields();
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == source) {
                    column = int(i);
                    break;
                }
        }
        // Any key flag other than 1, null included, counts as not a key.
        const bool key = m_map.value(r, keyColumn).toInt() == 1;
        const db::FieldKind kind = r < int(m_destFields.size()) ? m_destFields[size_t(r)].kind : db::FieldKind::Unknown;
        // textKey marks text key fields, the only ones runImport checks for empty values; number
        // keys are never counted as empty.
        rows.push_back({r, column, key,
                        key && (kind == db::FieldKind::FixedText || kind == db::FieldKind::WideText)});
    }
    return rows;
}

bool ImportWizard::buildPreview()
{
    m_preview.setFields(m_destFields);
    // Without a source, the preview gets columns but no rows, and counts as fine.
    if (!m_source)
        return true;
    const std::vector<MapRow> rows = mapRows();
    m_source->restart();
    bool ok = true;
    // At most five rows are read; an unmapped key field stops the loop early.
    for (int n = 0; n < 5 && ok && m_source->next(); ++n) {
        std::vector<QVariant> values(m_destFields.size());
        for (const MapRow &row : rows) {
            // An unmapped key stops the loop with a message; the row being built is still
            // appended, with the values gathered before the break.
            if (row.key && row.sourceColumn < 0) {
                showMessage(QStringLiteral("请设置关键字段的对应源数据字段!"));
                ok = false;
                break;
            }
            if (row.sourceColumn >= 0)
                values[size_t(row.destColumn)] = m_source->value(row.sourceColumn);
        }
        m_preview.append(values);
    }
    // The source is rewound so that later passes start from its first row.
    m_source->restart();
    m_preview.first();
    m_map.first();
    return ok;
}

void ImportWizard::runImport(WaitWindow *gauge)
{
    // Reset on each run, so finish reports only the latest import.
    m_emptyKeys = 0;
    // A destination query that is not open yet is opened, so its existing rows can be copied.
    if (auto *query = qobject_cast<db::DataSet *>(m_destination); query && !query->isOpen())
        query->open();
    m_data.setFields(m_destFields);
    // m_data starts with a copy of every destination row, with columns picked by m_destIndex; the
    // source rows are appended after them.
    if (m_destination) {
        for (int r = 0; r < m_destination->recordCount(); ++r) {
            std::vector<QVariant> values;
            values.reserve(m_destIndex.size());
            for (int column : m_destIndex)
                values.push_back(m_destination->value(r, column));
            m_data.append(values);
        }
    }
    if (m_source) {
        const int total = m_source->recordCount();
        if (gauge) {
            gauge->setRange(0, total);
            gauge->setValue(0, 0);
            gauge->setText(0, ImportLabel);
        }
        const std::vector<MapRow> rows = mapRows();
        m_source->restart();
        std::vector<QVariant> values(m_destFields.size());
        int done = 0;
        // Window messages go through every 20 ms: often enough for the window to stay
        // responsive, rarely enough not to cost more than the import itself.
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        while (m_source->next()) {
            // One buffer is reused for all rows and cleared first, so unmapped columns are null
            // instead of keeping the previous row's values.
            std::fill(values.begin(), values.end(), QVariant());
            bool emptyKey = false;
            for (const MapRow &row : rows) {
                if (row.sourceColumn >= 0)
                    values[size_t(row.destColumn)] = m_source->value(row.sourceColumn);
                // A text key that is empty or only spaces marks the row, but the row is still
                // appended; finish later counts and refuses such rows.
                if (row.textKey && values[size_t(row.destColumn)].toString().trimmed().isEmpty())
                    emptyKey = true;
            }
            m_data.append(values);
            if (emptyKey)
                ++m_emptyKeys;
            ++done;
            if (gauge) {
                gauge->setText(0, ImportLabel + QString::number(done));
                // The gauge is repainted every 10 rows, not on every row.
                if (done % 10 == 0)
                    gauge->repaint();
                // The value is always done, because qMax(total, done) is never below done; the
                // range set above stays at total.
                gauge->setValue(0, qMin(done, qMax(total, done)));
            }
            if (sinceEvents.elapsed() >= 20) {
                ui().processEvents();
                sinceEvents.restart();
            }
        }
        // One last pass handles events that arrived after the final 20 ms check.
        ui().processEvents();
        m_source->restart();
    }
    m_data.first();
}

bool ImportWizard::finish()
{
    // With no empty text keys the import may finish; otherwise the count is shown and false is
    // returned.
    if (m_emptyKeys < 1)
        return true;
    showMessage(QStringLiteral("对不起，有") + QString::number(m_emptyKeys) + QStringLiteral("条记录关键字段不能为空值!"));
    return false;
}

}  // namespace dbtools
