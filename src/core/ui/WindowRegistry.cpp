/*
 * Keeps three process-wide stores behind accessor functions: factories and open-window references
 * keyed by class name, and an ordered list of preparers. Each store is a function-local static, so
 * it comes into being on first use, even when registration runs from static initializers in other
 * files. Inserting under a name that is already present replaces the earlier entry.
 */
#include "core/ui/WindowRegistry.h"

#include <QHash>
#include <QPointer>

namespace {

QHash<QString, WindowFactory> &factories()
{
    static QHash<QString, WindowFactory> map;
    return map;
}

QHash<QString, QPointer<QWidget>> &references()
{
    static QHash<QString, QPointer<QWidget>> map;
    return map;
}

std::vector<WindowPreparer> &preparers()
{
    static std::vector<WindowPreparer> list;
    return list;
}

}  // namespace

void registerWindowClass(const QString &className, WindowFactory create)
{
    factories().insert(className, std::move(create));
}

WindowFactory windowFactory(const QString &className)
{
    return factories().value(className);
}

QWidget *openedWindow(const QString &className)
{
    // A name never set, or one whose window has been destroyed, gives nullptr, because the
    // QPointer clears itself when its widget is deleted.
    return references().value(className).data();
}

void setOpenedWindow(const QString &className, QWidget *window)
{
    references().insert(className, window);
}

void addWindowPreparer(WindowPreparer preparer)
{
    preparers().push_back(std::move(preparer));
}

const std::vector<WindowPreparer> &windowPreparers()
{
    return preparers();
}

void clearWindowPreparers()
{
    preparers().clear();
}
