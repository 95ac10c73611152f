/*
 * Builds an MDI window over a DataDictionary: a toolbar of five commands and two read-only grids,
 * the left bound to the dictionary's tables and the right to its fields. Every command except exit
 * goes through run. run sets m_busy so that commands never nest, and closeEvent defers any close
 * asked for meanwhile until the command ends. The add and change commands edit an entry in a modal
 * Tw_FieldPropertiyEdit and pass it back to the dictionary. The import command first clears the
 * dictionary's import structure, then uses it as the destination of a Tw_import_wizard, and hands
 * the wizard's result rows to the dictionary only when the wizard is accepted.
 */
#include "dbtools/ui/Tw_DataDictionaryManage.h"

#include "core/ui/Guarded.h"
#include "core/ui/ToolButtonIcons.h"
#include "dbtools/ui/Tw_FieldPropertiyEdit.h"
#include "dbtools/ui/Tw_import_wizard.h"
#include "grid/ui/DataGrid.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

using namespace dbtools;

Tw_DataDictionaryManage::Tw_DataDictionaryManage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tw_DataDictionaryManage"));
    setWindowTitle(QStringLiteral("系统数据字典维护"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(toolButton("dxBarLargeButton_New", QStringLiteral("新建"), QStringLiteral("新建帐套"),
                              &Tw_DataDictionaryManage::addEntry));
    bar->addWidget(toolButton("dxBarLargeButton_Modify", QStringLiteral("修改"), QStringLiteral("修改字段"),
                              &Tw_DataDictionaryManage::changeEntry));
    bar->addWidget(toolButton("dxBarLargeButton_Filter", QStringLiteral("删除"), QStringLiteral("删除字段"),
                              &Tw_DataDictionaryManage::removeEntry));
    bar->addSeparator();
    bar->addWidget(toolButton("dxBarLargeButton_Import", QStringLiteral("导入"), QStringLiteral("导入字段列表"),
                              &Tw_DataDictionaryManage::importEntries));
    bar->addSeparator();
    bar->addWidget(toolButton("dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"),
                              &Tw_DataDictionaryManage::closeWindow));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    dxDBGrid_Table = new DataGrid(splitter);
    dxDBGrid_Table->setObjectName(QStringLiteral("dxDBGrid_Table"));
    dxDBGrid_Table->setKeyField(QStringLiteral("table_name"));
    dxDBGrid_Table->setColumns({{.fieldName = QStringLiteral("table_name"), .caption = QStringLiteral("表名"),
                                 .width = 160, .readOnly = true}});
    dxDBGrid_Field = new DataGrid(splitter);
    dxDBGrid_Field->setObjectName(QStringLiteral("dxDBGrid_Field"));
    dxDBGrid_Field->setKeyField(QStringLiteral("field_name"));
    // All field columns are read-only, because entries are changed only through the edit dialog.
    auto column = [](const char *field, const QString &caption, int width) {
        return GridColumn{.fieldName = QLatin1String(field), .caption = caption, .width = width, .readOnly = true};
    };
    GridColumn allowNull = column("allow_null", QStringLiteral("允许空值"), 60);
    allowNull.editor = GridColumn::Editor::CheckBox;
    // The allow_null check box maps to 1 when ticked and 0 when not.
    allowNull.checkedValue = 1;
    allowNull.uncheckedValue = 0;
    dxDBGrid_Field->setColumns({
        column("field_no", QStringLiteral("序号"), 40),
        column("field_name", QStringLiteral("字段名"), 120),
        column("chinese_name", QStringLiteral("字段中文名"), 120),
        column("field_type", QStringLiteral("字段类型"), 80),
        column("field_length", QStringLiteral("字段长度"), 60),
        column("field_precision", QStringLiteral("小数精度"), 60),
        allowNull,
        column("default_value", QStringLiteral("缺省值"), 80),
        column("field_remark", QStringLiteral("备注"), 160),
    });
    // Only the field grid grows when the window widens, so the table-name grid keeps its width.
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(splitter);

    // The dictionary is opened before the grids are bound to its tables and fields.
    guarded([this] { m_dictionary.open(); });
    dxDBGrid_Table->setDataSource(&m_dictionary.tables());
    dxDBGrid_Field->setDataSource(&m_dictionary.fields());
}

QToolButton *Tw_DataDictionaryManage::toolButton(const char *name, const QString &text, const QString &hint,
                                                 void (Tw_DataDictionaryManage::*command)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setIcon(toolButtonIcon(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Exit bypasses run, so it is never dropped while a command is busy. The close it asks for
    // then reaches closeEvent, which postpones it.
    if (command == &Tw_DataDictionaryManage::closeWindow)
        connect(button, &QToolButton::clicked, this, command);
    else
        connect(button, &QToolButton::clicked, this, [this, command] { run(command); });
    return button;
}

// A command keeps its dialogs and the import wizard on the stack and lets window
// messages through: meanwhile no second command starts and the window does not close;
// a close asked for meanwhile is done when the command has ended.
void Tw_DataDictionaryManage::run(void (Tw_DataDictionaryManage::*command)())
{
    // A click that arrives while a running command lets window messages through is ignored rather
    // than starting a nested command.
    if (m_busy)
        return;
    m_busy = true;
    (this->*command)();
    m_busy = false;
    // The flag is reset before closing, so the deferred close happens only once.
    if (std::exchange(m_closeAsked, false))
        closeWindow();
}

void Tw_DataDictionaryManage::closeEvent(QCloseEvent *event)
{
    // Accepting the close here would close the window, and with WA_DeleteOnClose free it, beneath
    // a command that still uses it and its stack-held dialogs. The close is therefore refused and
    // remembered, and run performs it afterwards.
    if (m_busy) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Tw_DataDictionaryManage::addEntry()
{
    Tw_FieldPropertiyEdit edit(this);
    // A new entry starts from the dictionary's proposal rather than from blank fields.
    edit.setEntry(m_dictionary.proposal());
    if (edit.exec() != QDialog::Accepted)
        return;
    guarded([&] { m_dictionary.add(edit.entry()); });
}

void Tw_DataDictionaryManage::changeEntry()
{
    // With no open or non-empty field list there is no current entry to edit, so the command does
    // nothing.
    if (!m_dictionary.fields().isOpen() || m_dictionary.fields().isEmpty())
        return;
    Tw_FieldPropertiyEdit edit(this);
    edit.setEntry(m_dictionary.current());
    if (edit.exec() != QDialog::Accepted)
        return;
    guarded([&] { m_dictionary.change(edit.entry()); });
}

void Tw_DataDictionaryManage::removeEntry()
{
    guarded([&] { m_dictionary.remove(); });
}

void Tw_DataDictionaryManage::importEntries()
{
    // The wizard appends imported rows after the destination's own rows. Clearing the import
    // structure first means the result holds only the rows read from the file.
    m_dictionary.importStructure().clear();
    Tw_import_wizard wizard(this);
    wizard.wizard().setDestination(&m_dictionary.importStructure(), DataDictionary::importLabels());
    // keyFields() returns a reference, so this assignment sets the fields the wizard requires to
    // be mapped and non-empty.
    wizard.wizard().keyFields() = DataDictionary::importKeyFields();
    if (wizard.exec() != QDialog::Accepted)
        return;
    // Nothing reaches the dictionary unless the wizard was closed with OK.
    guarded([&] { m_dictionary.importRows(wizard.wizard().result()); });
}

void Tw_DataDictionaryManage::closeWindow()
{
    // Inside an MDI frame, the frame is what gets closed, so the window does not leave an empty
    // frame behind.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}
