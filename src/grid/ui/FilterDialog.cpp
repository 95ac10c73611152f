/*
 * Lets the user build a list of filter conditions and hands it back as FilterCondition values. The
 * conditions live in an in-memory table of five text fields, edited through a grid whose logic,
 * field and operator columns are pick lists. The field column shows captions, and on each row
 * change fillFieldName copies the matching field name into the fieldname field, which has no
 * column of its own. Each toolbar button first stores the grid's pending edit, so a half-typed
 * cell counts. runFilter closes with OK only when every row has a field and an operator, and the
 * caller then reads conditions().
 */
#include "grid/ui/FilterDialog.h"

#include "grid/ui/DataGrid.h"
#include "grid/ui/SortDialogs.h"
#include "platform/UiServices.h"
#include "platform/ui/CommandIcon.h"

#include <QToolBar>
#include <QVBoxLayout>
#include <map>
#include <string>

Tw_Set_ADODataSet_Filter::Tw_Set_ADODataSet_Filter(const std::vector<std::pair<QString, QString>> &fields,
                                                   QWidget *parent)
    : QDialog(parent), m_fields(fields), m_conditions(new db::MemTable(this)), m_grid(nullptr)
{
    setObjectName(QStringLiteral("Tw_Set_ADODataSet_Filter"));
    setWindowTitle(QStringLiteral("数据集条件过滤"));
    m_conditions->setObjectName(QStringLiteral("dxMemData_Filter"));
    // The methods below read fields by position: 0 logic, 1 fieldname, 2 displayname, 3 operator,
    // 4 clausevalue. Reordering this list breaks them.
    m_conditions->setFields({{"logic", db::FieldKind::WideText, 3},
                             {"fieldname", db::FieldKind::WideText, 100},
                             {"displayname", db::FieldKind::WideText, 100},
                             {"operator", db::FieldKind::WideText, 20},
                             {"clausevalue", db::FieldKind::WideText, 100}});

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("dxBarManager_Filter"));
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto action = [&](const QString &caption, const QString &hint, const char *name) {
        // The map is static, so every dialog instance shares it. icons.at throws std::out_of_range
        // for a name not listed, so each new button needs an entry here.
        static const std::map<std::string, std::pair<const char *, QStyle::StandardPixmap>> icons = {
            {"dxBarButton_New", {"list-add", QStyle::SP_FileIcon}},
            {"dxBarButton_Delete", {"edit-delete", QStyle::SP_TrashIcon}},
            {"dxBarButton_Filter", {"edit-find", QStyle::SP_FileDialogContentsView}},
            {"dxBarButton_Exit", {"application-exit", QStyle::SP_DialogCloseButton}},
        };
        // Each entry pairs a theme icon name with a standard style pixmap, and both go to
        // commandIcon.
        const auto &[theme, fallback] = icons.at(name);
        QAction *a = tools->addAction(commandIcon(theme, fallback), caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setStatusTip(hint);
        a->setToolTip(hint);
        return a;
    };
    connect(action(QStringLiteral("新增"), QStringLiteral("新增过滤条件"), "dxBarButton_New"), &QAction::triggered,
            this, &Tw_Set_ADODataSet_Filter::addCondition);
    connect(action(QStringLiteral("删除"), QStringLiteral("删除过滤条件"), "dxBarButton_Delete"), &QAction::triggered,
            this, &Tw_Set_ADODataSet_Filter::deleteCondition);
    tools->addSeparator();
    connect(action(QStringLiteral("过滤"), QStringLiteral("过滤"), "dxBarButton_Filter"), &QAction::triggered, this,
            &Tw_Set_ADODataSet_Filter::runFilter);
    tools->addSeparator();
    connect(action(QStringLiteral("退出"), QStringLiteral("退出"), "dxBarButton_Exit"), &QAction::triggered, this,
            &QDialog::reject);

    QStringList captions;
    for (const auto &field : m_fields)
        captions.append(field.second);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid_Filter"));
    m_grid->setTag(-1);  // not prepared: no layout file, no shared menu
    // fieldname gets no column; fillFieldName fills it from displayname. The logic and operator
    // pick lists start with an empty entry, so a cell can be set back to nothing.
    m_grid->setColumns({
        {.fieldName = "logic", .caption = "逻辑符", .width = 60, .editor = GridColumn::Editor::PickList,
         .pickList = {QString(), QStringLiteral("AND"), QStringLiteral("OR")}},
        {.fieldName = "displayname", .caption = "过滤字段名称", .width = 150, .editor = GridColumn::Editor::PickList,
         .pickList = captions},
        {.fieldName = "operator", .caption = "运算符", .width = 70, .editor = GridColumn::Editor::PickList,
         .pickList = {QString(), "=", "<>", ">", "<", ">=", "<=", "LIKE"}},
        {.fieldName = "clausevalue", .caption = "条件值", .width = 160},
    });
    m_grid->setEditable(true);
    m_grid->setDataSource(m_conditions);
    // rowChanged carries the row index that fillFieldName reads.
    connect(m_conditions, &db::RecordSet::rowChanged, this, &Tw_Set_ADODataSet_Filter::fillFieldName);

    auto *box = new QVBoxLayout(this);
    box->addWidget(tools);
    box->addWidget(m_grid);
    resize(520, 300);
}

Tw_Set_ADODataSet_Filter::~Tw_Set_ADODataSet_Filter()
{
    // m_conditions was created before the grid, so as a child of the dialog it is deleted first.
    // Detaching here keeps the grid from holding a deleted table while it is destroyed.
    m_grid->setDataSource(nullptr);
}

// 过滤字段名称 is chosen by caption; the field name follows it.
void Tw_Set_ADODataSet_Filter::fillFieldName(int row)
{
    // The first field whose caption equals the chosen one wins, so with duplicate captions the
    // earlier column's field is taken. An empty or unknown caption leaves field empty, and
    // runFilter rejects that row.
    const QString caption = m_conditions->value(row, 2).toString();
    QString field;
    for (const auto &[name, text] : m_fields)
        if (text == caption) {
            field = name;
            break;
        }
    // Writing only when the value differs means that, if the write is reported as another row
    // change, the second call finds nothing to do and stops.
    if (m_conditions->value(row, 1).toString() != field)
        static_cast<db::RecordSet *>(m_conditions)->setValue(row, 1, field);
}

void Tw_Set_ADODataSet_Filter::addCondition()
{
    storePendingEdit(m_grid);
    // A new row starts with logic "and" and operator "=", and with the field and value empty.
    // runFilter still needs a field before it accepts.
    m_conditions->append({QStringLiteral("and"), QString(), QString(), QStringLiteral("="), QString()});
}

void Tw_Set_ADODataSet_Filter::deleteCondition()
{
    storePendingEdit(m_grid);
    // On an empty list nothing is removed and no message is shown.
    if (!m_conditions->isEmpty())
        m_conditions->removeCurrent();
}

void Tw_Set_ADODataSet_Filter::runFilter()
{
    storePendingEdit(m_grid);
    // An empty list is refused with a message, and the dialog stays open.
    if (m_conditions->isEmpty()) {
        showMessage(QStringLiteral("请输入过滤条件!"));
        return;
    }
    // Rows are checked in order. The first failing row becomes current so the user lands on it,
    // and a missing field is reported before a missing operator. Logic and value are not checked,
    // so an empty value passes.
    for (int row = 0; row < m_conditions->recordCount(); ++row) {
        QString problem;
        if (m_conditions->value(row, 1).toString().isEmpty())
            problem = QStringLiteral("请选择过滤字段名称!");
        else if (m_conditions->value(row, 3).toString().isEmpty())
            problem = QStringLiteral("请选择运算符!");
        if (!problem.isEmpty()) {
            m_conditions->setRecNo(row);
            showMessage(problem);
            return;
        }
    }
    // Leaves the first condition current as the dialog closes.
    m_conditions->first();
    accept();
}

std::vector<FilterCondition> Tw_Set_ADODataSet_Filter::conditions() const
{
    std::vector<FilterCondition> list;
    // Rows come back in table order. displayname is left out, and an empty table gives an empty
    // vector.
    for (int row = 0; row < m_conditions->recordCount(); ++row)
        list.push_back({m_conditions->value(row, 0).toString(), m_conditions->value(row, 1).toString(),
                        m_conditions->value(row, 3).toString(), m_conditions->value(row, 4).toString()});
    return list;
}
