#pragma once

#include <QAction>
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

// A button on bar running slot on receiver; its hint is shown as tool tip and status tip.
template <class Receiver, class Slot>
QAction *securityButton(QToolBar *bar, const char *name, const QString &caption, const QString &hint,
                        Receiver *receiver, Slot slot)
{
    QAction *action = bar->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}
