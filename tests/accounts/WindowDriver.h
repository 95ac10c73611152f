/*
 * Builds the account manager window at 900 by 500, shows it and processes pending events, so its
 * layout and first state are in place before a test acts. Tests reach the toolbar through QActions
 * found by object name, using button, press and enabledButtons, and move through the account grid
 * with select. setText, click and choose fill a dialog by the object names of its children. The
 * destructor calls clearModals before it deletes the window.
 */
#pragma once

// Drives the account manager window as a user does: buttons by object name, the
// account grid's rows, and the window's dialogs through whenModal.

#include "accounts/ui/Tw_AccountManage.h"
#include "support/Modal.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace fixtures {

// Twelve toolbar action names in a fixed order; the static list is built on first use and shared
// by every caller.
inline const QStringList &buttonNames()
{
    static const QStringList names = {
        "dxBarLargeButton_New",    "dxBarLargeButton_Modify", "dxBarLargeButton_Filter",
        "dxBarLargeButton_Add",    "dxBarLargeButton_Connect", "dxBarLargeButton_Backup",
        "dxBarLargeButton_Zip",    "dxBarLargeButton_Init",   "dxBarLargeButton_Clear",
        "dxBarLargeButton_Import", "dxBarLargeButton_Update", "dxBarLargeButton_Exit",
    };
    return names;
}

// The buttons that are always enabled.
inline QStringList alwaysEnabled()
{
    // Six of the names from buttonNames; tests compare this list with enabledButtons.
    return {"dxBarLargeButton_New", "dxBarLargeButton_Modify", "dxBarLargeButton_Filter",
            "dxBarLargeButton_Add", "dxBarLargeButton_Connect", "dxBarLargeButton_Exit"};
}

class ManagerWindow {
public:
    ManagerWindow() : window(new Tw_AccountManage)
    {
        window->resize(900, 500);
        window->show();
        QApplication::processEvents();
    }
    ~ManagerWindow()
    {
        // The queued modal handling is cleared before the window goes away. The QPointer is null
        // if the window was already deleted elsewhere, and deleting null does nothing.
        clearModals();
        delete window.data();
    }

    QAction *button(const QString &name) const
    {
        auto *action = window->findChild<QAction *>(name);
        // A missing action throws a runtime_error naming it rather than returning null, so a wrong
        // name fails loudly.
        if (!action)
            throw std::runtime_error(("no button " + name).toStdString());
        return action;
    }
    void press(const QString &name) { button(name)->trigger(); }
    QStringList enabledButtons() const
    {
        QStringList names;
        for (const QString &name : buttonNames())
            if (button(name)->isEnabled())
                names << name;
        return names;
    }
    AccountTable &table() { return window->accountTable(); }
    // Moves the grid's current record to the given row.
    void select(int row) { table().setRecNo(row); }

    QPointer<Tw_AccountManage> window;
};

inline void setText(QWidget *dialog, const QString &name, const QString &text)
{
    find<QLineEdit>(dialog, name)->setText(text);
}
inline void click(QWidget *dialog, const QString &name)
{
    find<QPushButton>(dialog, name)->click();
}
inline void choose(QWidget *dialog, const QString &name)
{
    find<QRadioButton>(dialog, name)->click();
}

}  // namespace fixtures
