/*
 * A fixed-size modal picker over the rows of dm_storage, in code order. The caller runs exec()
 * and, once it returns Accepted, reads code() and name() from the data set's current row, which is
 * the grid's current row.
 */
#include "security/ui/Tw_Choose_OperationStorage.h"

#include "core/ui/Guarded.h"
#include "grid/ui/DataGrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

Tw_Choose_OperationStorage::Tw_Choose_OperationStorage(db::Connection &connection, QWidget *parent)
    : QDialog(parent), m_storages(&connection)
{
    setObjectName(QStringLiteral("w_Choose_OperationStorage"));
    setWindowTitle(QStringLiteral("选择业务仓库"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_storages.setObjectName(QStringLiteral("ADOQuery_storage"));
    m_storages.setCommandText(QStringLiteral("select * from dm_storage order by code"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid1"));
    m_grid->setKeyField(QStringLiteral("code"));
    m_grid->setColumns({
        {.fieldName = "code", .caption = QStringLiteral("代码"), .width = 60, .readOnly = true},
        {.fieldName = "name", .caption = QStringLiteral("仓库名称"), .width = 180, .readOnly = true},
    });

    auto *ok = new QPushButton(QStringLiteral("确信(&O)"), this);
    ok->setObjectName(QStringLiteral("BitBtn_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    // With an empty list OK does nothing, so an accepted dialog comes with a current storage row
    // to read.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!m_storages.isEmpty())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    setFixedSize(320, 300);  // no resize handle under it
    // Centred after the size is fixed, so rect() is final. For example, on a 1920 x 1040 available
    // area the top left lands at (959, 519) - (159, 149) = (800, 370). Without a primary screen
    // the dialog keeps its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    guarded([this] { m_storages.open(); });
    m_grid->setDataSource(&m_storages);
}

QString Tw_Choose_OperationStorage::code() const
{
    // Both getters read the current row, so they mean something only after an accepted exec().
    return m_storages.text(QStringLiteral("code"));
}

QString Tw_Choose_OperationStorage::name() const
{
    return m_storages.text(QStringLiteral("name"));
}
