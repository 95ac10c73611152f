#pragma once

#include "operators/OperatorManager.h"

#include <QIcon>
#include <QWidget>

class DataGrid;
class QToolButton;

// The operator manager: the list of console operators with add, change and delete.
// An MDI child opened through the window opener; closing it frees it.
class Tw_User_Manage : public QWidget {
    Q_OBJECT
public:
    explicit Tw_User_Manage(QWidget *parent = nullptr);

    operators::OperatorManager &manager() { return m_manager; }

private:
    QToolButton *toolButton(const char *name, const QString &text, const QString &hint, const QIcon &icon,
                            void (Tw_User_Manage::*command)());
    void addOperator();
    void changeOperator();
    void removeOperator();
    void closeWindow();

    operators::OperatorManager m_manager;
    DataGrid *m_grid;
};
