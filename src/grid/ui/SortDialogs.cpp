/*
 * Builds two sort dialogs and a helper that stores a cell edit still open.
 * Tw_setup_adodataset_sort copies the given list rows into an in-memory table shown in an editable
 * DataGrid, and rows() reads them back. done() stores an open cell edit first, so the last change
 * reaches the table whether the dialog is accepted or cancelled. Tw_Setup_dxMemData_Sort offers a
 * field combo that runs parallel to a hidden list of field names, plus a direction combo.
 * buttonRow builds the OK and Cancel row both dialogs share.
 */
#include "grid/ui/SortDialogs.h"

#include "grid/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QHBoxLayout *buttonRow(QDialog *dialog)
{
    // The stretch pushes the two buttons to the right edge.
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确信(&O)"), dialog);
    ok->setObjectName(QStringLiteral("BitBtn_ok"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn_cancel"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace

void storePendingEdit(DataGrid *grid)
{
    QTableView *view = grid->view();
    QWidget *focus = QApplication::focusWidget();
    // An editor counts only if the focus sits inside the grid's viewport, which is where cell
    // editors open.
    if (focus && view->viewport()->isAncestorOf(focus)) {
        // commitData and closeEditor are protected slots of the view, so they are invoked by name.
        // The value is committed before the editor closes, because closing first would drop the
        // typed value.
        QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget *, focus));
        QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget *, focus),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

Tw_setup_adodataset_sort::Tw_setup_adodataset_sort(const std::vector<DataSetSort::ListRow> &rows, QWidget *parent)
    : QDialog(parent), m_list(new db::MemTable(this)), m_grid(nullptr)
{
    setObjectName(QStringLiteral("Tw_setup_adodataset_sort"));
    setWindowTitle(QStringLiteral("设置排序情况"));
    m_list->setObjectName(QStringLiteral("dxMemData_Sort"));
    // The field order fixes columns 0 to 4, which rows() reads back by position.
    m_list->setFields({{"l_no", db::FieldKind::Integer, 4},
                       {"l_sort", db::FieldKind::SmallInt, 2},
                       {"l_fieldname", db::FieldKind::WideText, 100},
                       {"l_displayname", db::FieldKind::WideText, 100},
                       {"l_sorttype", db::FieldKind::WideText, 4}});
    for (const DataSetSort::ListRow &row : rows)
        m_list->append({row.no, row.sort, row.fieldName, row.displayName, row.sortType});
    // The table's current record is moved to its first row before the grid is attached.
    m_list->first();

    auto *group = new QGroupBox(QStringLiteral("排序字段列表:"), this);
    m_grid = new DataGrid(group);
    m_grid->setObjectName(QStringLiteral("dxDBGrid_Sort"));
    m_grid->setTag(-1);
    m_grid->setColumns({
        {.fieldName = "l_no", .caption = "序号", .width = 50},
        {.fieldName = "l_sort", .caption = "是否排序", .width = 70, .editor = GridColumn::Editor::CheckBox},
        {.fieldName = "l_displayname", .caption = "名称", .width = 160, .readOnly = true},
        {.fieldName = "l_sorttype", .caption = "排序方式", .width = 80, .editor = GridColumn::Editor::PickList,
         .pickList = {QString(), QStringLiteral("升序"), QStringLiteral("降序")}},
    });
    m_grid->setEditable(true);
    m_grid->setDataSource(m_list);
    auto *groupBox = new QVBoxLayout(group);
    groupBox->addWidget(m_grid);

    auto *box = new QVBoxLayout(this);
    box->addWidget(group);
    box->addLayout(buttonRow(this));
    setFixedSize(420, 360);
}

Tw_setup_adodataset_sort::~Tw_setup_adodataset_sort()
{
    // The grid is detached from the table here. m_list was created as a child before the grid's
    // group box and is deleted before it when the children go, so the grid must not still be
    // showing it.
    m_grid->setDataSource(nullptr);
}

void Tw_setup_adodataset_sort::done(int result)
{
    // done() runs for both OK and Cancel, so a pending edit is stored either way before the dialog
    // closes.
    storePendingEdit(m_grid);
    QDialog::done(result);
}

std::vector<DataSetSort::ListRow> Tw_setup_adodataset_sort::rows() const
{
    std::vector<DataSetSort::ListRow> rows;
    // Each record becomes a ListRow read column by column in the order set up in the constructor.
    for (int r = 0; r < m_list->recordCount(); ++r) {
        DataSetSort::ListRow row;
        row.no = m_list->value(r, 0).toInt();
        row.sort = m_list->value(r, 1).toInt();
        row.fieldName = m_list->value(r, 2).toString();
        row.displayName = m_list->value(r, 3).toString();
        row.sortType = m_list->value(r, 4).toString();
        rows.push_back(row);
    }
    return rows;
}

Tw_Setup_dxMemData_Sort::Tw_Setup_dxMemData_Sort(const QStringList &captions, const QStringList &fieldNames,
                                                 const QString &currentField, bool descending, QWidget *parent)
    : QDialog(parent), m_field(new QComboBox(this)), m_sortType(new QComboBox(this)), m_fieldNames(fieldNames)
{
    setObjectName(QStringLiteral("Tw_Setup_dxMemData_Sort"));
    setWindowTitle(QStringLiteral("设置排序字段"));
    m_field->setObjectName(QStringLiteral("ComboBox_Field"));
    m_field->addItems(captions);
    // Nothing is selected unless a field name matches below.
    m_field->setCurrentIndex(-1);
    // The match ignores case; an empty current field selects nothing, and with duplicate names the
    // last match wins.
    for (int i = 0; i < fieldNames.size(); ++i)
        if (!currentField.isEmpty() && fieldNames[i].compare(currentField, Qt::CaseInsensitive) == 0)
            m_field->setCurrentIndex(i);
    m_sortType->setObjectName(QStringLiteral("ComboBox_SortType"));
    m_sortType->addItems({QString(), QStringLiteral("升序"), QStringLiteral("降序")});
    // Not descending selects index 0, the blank first entry.
    m_sortType->setCurrentIndex(descending ? 2 : 0);

    auto *group = new QGroupBox(QStringLiteral("排序选项:"), this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("排序字段:"), m_field);
    form->addRow(QStringLiteral("排序方式:"), m_sortType);
    auto *box = new QVBoxLayout(this);
    box->addWidget(group);
    box->addLayout(buttonRow(this));
}

QString Tw_Setup_dxMemData_Sort::fieldName() const
{
    int i = m_field->currentIndex();
    // A selection past the end of the field-name list, for example when captions outnumber names,
    // gives an empty name.
    return i >= 0 && i < m_fieldNames.size() ? m_fieldNames[i] : QString();
}

bool Tw_Setup_dxMemData_Sort::descending() const
{
    // Only the 降序 entry counts as descending, so both the blank entry and 升序 give false.
    return m_sortType->currentText() == QStringLiteral("降序");
}
