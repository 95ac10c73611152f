/*
 * Keeps the installed UiServices in a file-level pointer. ui() asserts that one is set, and the
 * free showMessage and ask forward to it.
 */
#include "platform/UiServices.h"

#include <cassert>

namespace {
UiServices *current = nullptr;
}

UiServices &ui()
{
    assert(current && "no UiServices installed");
    return *current;
}

void setUi(UiServices *services)
{
    current = services;
}

int showMessage(const QString &text, int flags, const QString &caption)
{
    return ui().showMessage(text, flags, caption);
}

bool ask(const QString &text)
{
    return ui().showMessage(text, UiServices::Question, QStringLiteral("系统提示")) == UiServices::Ok;
}
