/*
 * Shows a dialog that exports a grid's rows to a file in one of several formats, or to the
 * clipboard as text. The format combo box is filled from kTargets, and target() returns its
 * current position, which both indexes kTargets and is compared with Target values; targetChanged
 * then enables only the controls that apply. accept gathers the data formats and options and
 * either puts text on the clipboard or writes the file through tableexport with a progress window,
 * closing the dialog only on success. exportOther opens the dialog for a grid and puts its current
 * record back afterwards.
 */
#include "grid/ui/ExportDialog.h"

#include "core/Program.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridOutput.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One row per export target: combo caption, exporter format, file-dialog filter, default extension
// with its dot, and whether the encoding choice applies.
struct TargetInfo {
    const char *caption;
    tableexport::Format format;
    const char *filter;
    const char *extension;
    bool text;  // takes an encoding
};

// Row order is the combo box order and target() indexes this array, so the Target values compared
// in the dialog must name the same positions. The last row is the clipboard, which writes text and
// has no file or extension.
const TargetInfo kTargets[] = {
    {"Excel文件", tableexport::Format::Excel, "Excel文件(*.xls)|*.xls", ".xls", false},
    {"HTML文件", tableexport::Format::Html, "HTML文件(*.htm)|*.htm", ".htm", false},
    {"文本文件", tableexport::Format::Text, "文本文件(*.txt)|*.txt", ".txt", true},
    {"CSV文件", tableexport::Format::Csv, "CSV文件(*.csv)|*.csv", ".csv", true},
    {"XML文件", tableexport::Format::Xml, "XML文件(*.xml)|*.xml", ".xml", false},
    {"SQL语句", tableexport::Format::Sql, "SQL文件(*.sql)|*.sql", ".sql", true},
    {"DBF文件(dBase III)", tableexport::Format::Dbf, "DBF文件(*.dbf)|*.dbf", ".dbf", true},
    {"剪贴板", tableexport::Format::Text, "", "", false},
};

// Creates a line edit that starts with the given text and carries the given object name.
QLineEdit *edit(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

}  // namespace

Tw_ExportDialog::Tw_ExportDialog(DataGrid *grid, const QString &proposedFile, QWidget *parent)
    : QDialog(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("Tw_ExportDialog"));
    setWindowTitle(QStringLiteral("导出为其他格式"));
    // A default-constructed Formats supplies the initial text of every format field.
    const tableexport::Formats defaults;

    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("ComboBox_Target"));
    for (const TargetInfo &t : kTargets)
        m_target->addItem(QString::fromUtf8(t.caption));
    m_file = edit(this, "Edit_FileName", proposedFile);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("Button_Browse"));
    connect(browse, &QPushButton::clicked, this, &Tw_ExportDialog::browse);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("ComboBox_Encoding"));
    // Index 0 is GBK and 1 is UTF-8; accept and the BOM rule depend on these positions.
    m_encoding->addItems({QStringLiteral("GBK"), QStringLiteral("UTF-8")});
    m_header = new QCheckBox(QStringLiteral("第一行为列标题"), this);
    m_header->setObjectName(QStringLiteral("CheckBox_Header"));
    m_bom = new QCheckBox(QStringLiteral("UTF-8 文件开头加字节顺序标记(BOM)"), this);
    m_bom->setObjectName(QStringLiteral("CheckBox_Bom"));
    m_table = edit(this, "Edit_TableName", QStringLiteral("data"));

    auto *target = new QGroupBox(QStringLiteral("导出到:"), this);
    auto *targetForm = new QFormLayout(target);
    targetForm->addRow(QStringLiteral("格式:"), m_target);
    targetForm->addRow(QStringLiteral("文件名:"), fileRow);
    targetForm->addRow(QStringLiteral("文本编码:"), m_encoding);
    targetForm->addRow(QString(), m_header);
    targetForm->addRow(QString(), m_bom);
    targetForm->addRow(QStringLiteral("SQL表名:"), m_table);

    auto *formats = new QGroupBox(QStringLiteral("数据格式:"), this);
    auto *form = new QFormLayout(formats);
    form->addRow(QStringLiteral("日期时间:"), m_dateTime = edit(formats, "Edit_DateTimeFormat", defaults.dateTime));
    form->addRow(QStringLiteral("日期:"), m_date = edit(formats, "Edit_DateFormat", defaults.date));
    form->addRow(QStringLiteral("时间:"), m_time = edit(formats, "Edit_TimeFormat", defaults.time));
    form->addRow(QStringLiteral("整数:"), m_integer = edit(formats, "Edit_IntegerFormat", defaults.integer));
    form->addRow(QStringLiteral("浮点数:"), m_floating = edit(formats, "Edit_FloatFormat", defaults.floating));
    form->addRow(QStringLiteral("货币:"), m_currency = edit(formats, "Edit_CurrencyFormat", defaults.currency));
    form->addRow(QStringLiteral("逻辑真:"), m_true = edit(formats, "Edit_TrueText", defaults.trueText));
    form->addRow(QStringLiteral("逻辑假:"), m_false = edit(formats, "Edit_FalseText", defaults.falseText));
    form->addRow(QStringLiteral("空值:"), m_null = edit(formats, "Edit_NullText", defaults.nullText));

    auto *ok = new QPushButton(QStringLiteral("确信(&O)"), this);
    ok->setObjectName(QStringLiteral("BitBtn_ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BitBtn_cancel"));
    connect(ok, &QPushButton::clicked, this, &Tw_ExportDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *box = new QVBoxLayout(this);
    box->addWidget(target);
    box->addWidget(formats);
    box->addLayout(buttons);
    connect(m_target, &QComboBox::currentIndexChanged, this, &Tw_ExportDialog::targetChanged);
    connect(m_encoding, &QComboBox::currentIndexChanged, this,
            [this] { m_bom->setEnabled(this->target() == Csv && m_encoding->currentIndex() == 1); });
    targetChanged();
}

Tw_ExportDialog::Target Tw_ExportDialog::target() const
{
    // An empty combo box reports -1, which is clamped to the first target.
    return Target(std::max(0, m_target->currentIndex()));
}

void Tw_ExportDialog::targetChanged()
{
    const TargetInfo &t = kTargets[target()];
    m_encoding->setEnabled(t.text);
    // Text starts without a caption line, as 另存为文本文件 writes it; CSV with one.
    m_header->setEnabled(target() == Text || target() == Csv);
    m_header->setChecked(target() == Csv);
    m_bom->setEnabled(target() == Csv && m_encoding->currentIndex() == 1);
    m_table->setEnabled(target() == Sql);
    // The file name is disabled for the clipboard, which writes no file.
    m_file->setEnabled(target() != Clipboard);
}

void Tw_ExportDialog::browse()
{
    const TargetInfo &t = kTargets[target()];
    QString name = ui().getSaveFileName(QString(), m_file->text(), QString::fromUtf8(t.filter),
                                        QString::fromLatin1(t.extension).mid(1));
    if (!name.isEmpty())
        m_file->setText(name);
}

tableexport::Formats Tw_ExportDialog::formats() const
{
    // Each field is taken as typed; nothing here checks the patterns.
    tableexport::Formats f;
    f.dateTime = m_dateTime->text();
    f.integer = m_integer->text();
    f.currency = m_currency->text();
    f.floating = m_floating->text();
    f.date = m_date->text();
    f.time = m_time->text();
    f.trueText = m_true->text();
    f.falseText = m_false->text();
    f.nullText = m_null->text();
    return f;
}

void Tw_ExportDialog::accept()
{
    const TargetInfo &t = kTargets[target()];
    const tableexport::Formats f = formats();
    tableexport::Options options;
    // options keeps a pointer to f, which lives until accept returns, after every export call made
    // here.
    options.formats = &f;
    options.gbk = m_encoding->currentIndex() == 0;
    options.header = m_header->isChecked();
    // The BOM counts only while its box is enabled, so a box left checked from CSV in UTF-8 is
    // ignored for other targets or encodings.
    options.bom = m_bom->isEnabled() && m_bom->isChecked();
    // For SQL the trimmed table name is the title; other targets use the grid's window caption.
    options.title = target() == Sql ? m_table->text().trimmed() : GridOutput::windowCaption(m_grid);
    GridOutput::GridSource source(m_grid);
    try {
        if (target() == Clipboard) {
            // The clipboard always gets UTF-8 text with a caption line, whatever the controls
            // show.
            options.gbk = false;
            options.header = true;
            const tableexport::Progress progress =
                GridOutput::progressWindow(this, QStringLiteral("正在导出数据,请稍候..."));
            bool cancelled = false;
            const QByteArray text = tableexport::bytes(tableexport::Format::Text, source, options,
                                                       [&](int done, int total) {
                                                           // cancelled stays set once the progress window
                                                           // refuses, so later callbacks keep returning false;
                                                           // after a cancel the clipboard is left as it was and
                                                           // the dialog stays open.
                                                           cancelled = cancelled || !progress(done, total);
                                                           return !cancelled;
                                                       });
            if (cancelled)
                return;
            QApplication::clipboard()->setText(QString::fromUtf8(text));
            showMessage(QStringLiteral("数据已复制到剪贴板!"));
            QDialog::accept();
            return;
        }
        QString path = m_file->text().trimmed();
        if (path.isEmpty()) {
            showMessage(QStringLiteral("请输入导出文件名!"));
            return;
        }
        // Example: "out" becomes "out.xls" for Excel, while "out.txt" is kept as typed even when
        // exporting Excel.
        if (QFileInfo(path).suffix().isEmpty())
            path += QString::fromLatin1(t.extension);
        if (QFileInfo::exists(path) && !ask(QStringLiteral("该文件已存在，确信覆盖它吗?")))
            return;
        // A false result (a cancelled export) leaves the dialog open without a message.
        if (!tableexport::write(t.format, source, path, options,
                                GridOutput::progressWindow(this, QStringLiteral("正在导出数据,请稍候..."))))
            return;
        showMessage(QStringLiteral("数据导出完毕!"));
    } catch (const Error &e) {
        // An Error thrown during the export is shown with its text and the dialog stays open.
        showMessage(QStringLiteral("数据导出失败!\r") + e.text());
        return;
    }
    QDialog::accept();
}

void exportOther(DataGrid *grid)
{
    db::RecordSet *records = grid->dataSource();
    // The current record is remembered so it can be made current again after the export.
    const int current = records ? records->recNo() : -1;
    QString proposed = Program::instance().exportFolder + QStringLiteral("\\无标题");
    // Backslashes become forward slashes, so the proposed path uses Qt's separator.
    proposed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Tw_ExportDialog dialog(grid, proposed, grid->window());
    dialog.exec();
    if (records && current >= 0 && records->hasRow(current))  // without reading the rest
        records->setRecNo(current);
}
