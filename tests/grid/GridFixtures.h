#pragma once

// Small fixtures of the grid tests: a user table in memory, its columns, and the
// mouse and keyboard as a user drives a grid (QTest's clicks; a right click as the
// platform delivers it, a context menu event).

#include "grid/GridColumn.h"
#include "platform/RecordSet.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <memory>

inline std::unique_ptr<db::MemTable> makeUsers(int rows)
{
    auto table = std::make_unique<db::MemTable>();
    table->setFields({{"user_code", db::FieldKind::FixedText, 10},
                      {"user_name", db::FieldKind::FixedText, 20},
                      {"user_password", db::FieldKind::FixedText, 10},
                      {"user_enabled", db::FieldKind::SmallInt, 2},
                      {"user_level", db::FieldKind::Integer, 4}});
    for (int i = 0; i < rows; ++i)
        table->append({QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("用户%1").arg(i),
                       i % 2 ? QStringLiteral("SECRET") : QVariant(), i % 3 ? 1 : 0, i});
    table->first();
    return table;
}

inline std::vector<GridColumn> userColumns()
{
    return {
        {.fieldName = "user_code", .caption = "编号", .width = 70},
        {.fieldName = "user_name", .caption = "姓名", .width = 100},
        {.fieldName = "user_password", .caption = "口令", .width = 60, .editor = GridColumn::Editor::Password},
        {.fieldName = "user_enabled", .caption = "启用", .width = 40, .editor = GridColumn::Editor::CheckBox},
        {.fieldName = "user_level", .caption = "级别", .width = 50, .readOnly = true},
    };
}

// A mouse button pressed or released on a widget, through QTest.
inline void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (type == QEvent::MouseButtonRelease)
        QTest::mouseRelease(target, button, modifiers, pos);
    else
        QTest::mousePress(target, button, modifiers, pos);
}

// A left click on a cell, with Ctrl or Shift held as given.
inline void clickCell(QAbstractItemView *view, const QModelIndex &index,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
}

inline void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// A right click, as the platform delivers it: a context menu event.
inline void rightClick(QWidget *target, const QPoint &pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}
