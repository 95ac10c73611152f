#pragma once

#include "platform/ui/CommandIcon.h"

#include <QAction>
#include <QString>
#include <QToolBar>

// The tool bar of the account security windows: large buttons with their captions
// under them, in fixed places.
inline QToolBar *securityToolBar(QWidget *owner, const char *name = "dxBarManager1Bar1")
{
    auto *bar = new QToolBar(owner);
    bar->setObjectName(QLatin1String(name));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

// The picture of a security window's button, by what the button does (its name's ending:
// dxBarLargeButton_New, dxBarLargeButton_StorageNew, dxBarLargeButton_DenyNew1, ...).
inline QIcon securityIcon(const QString &name)
{
    struct Picture { const char *word; const char *theme; QStyle::StandardPixmap fallback; };
    static const Picture pictures[] = {
        {"New", "list-add", QStyle::SP_FileIcon},
        {"Modify", "document-properties", QStyle::SP_FileDialogDetailedView},
        {"Filter", "edit-delete", QStyle::SP_TrashIcon},
        {"Delete", "edit-delete", QStyle::SP_TrashIcon},
        {"Connect", "network-transmit-receive", QStyle::SP_DialogApplyButton},
        {"Security", "dialog-password", QStyle::SP_DialogYesButton},
        {"Query", "edit-find", QStyle::SP_FileDialogContentsView},
        {"Print", "document-print", QStyle::SP_FileDialogContentsView},
        {"Exit", "application-exit", QStyle::SP_DialogCloseButton},
    };
    const QString command = name.section(QLatin1Char('_'), -1);
    for (const Picture &p : pictures)
        if (command.contains(QLatin1String(p.word)))
            return commandIcon(p.theme, p.fallback);
    return {};
}

// A button on bar running slot on receiver; its hint is shown as tool tip and status tip.
template <class Receiver, class Slot>
QAction *securityButton(QToolBar *bar, const char *name, const QString &caption, const QString &hint,
                        Receiver *receiver, Slot slot)
{
    QAction *action = bar->addAction(securityIcon(QLatin1String(name)), caption);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}
