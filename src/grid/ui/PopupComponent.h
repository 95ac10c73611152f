#pragma once

#include <QHash>
#include <QMenu>
#include <QPointer>

// The control on which a context menu was last opened, so that one menu can serve many
// controls and its commands act on the right one. Empty once that control is gone.
namespace popup_detail {
inline QHash<const QMenu *, QPointer<QWidget>> &components()
{
    static QHash<const QMenu *, QPointer<QWidget>> map;
    return map;
}
}  // namespace popup_detail

inline void setPopupComponent(QMenu *menu, QWidget *component)
{
    auto &map = popup_detail::components();
    if (!map.contains(menu))
        QObject::connect(menu, &QObject::destroyed, [menu] { popup_detail::components().remove(menu); });
    map.insert(menu, component);
}

inline QWidget *popupComponent(const QMenu *menu)
{
    return popup_detail::components().value(menu);
}
