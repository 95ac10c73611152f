/*
 * Shows an error text as a warning with a fixed title. deliverShowingErrors runs one delivery: an
 * Error or std::exception escaping it is shown that way, and the delivery then counts as unhandled
 * (false).
 */
#include "core/ui/ErrorDisplay.h"

#include "platform/Error.h"
#include "platform/UiServices.h"

#include <exception>

void showDefaultError(const QString &text)
{
    showMessage(text, UiServices::Warning, QStringLiteral("系统提示"));
}

bool deliverShowingErrors(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const Error &error) {
        showDefaultError(error.text());
    } catch (const std::exception &error) {
        showDefaultError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
