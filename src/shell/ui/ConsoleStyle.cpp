/*
 * Only the password-character hint is replaced, by '*'; every other hint goes to the wrapped
 * platform style.
 */
#include "shell/ui/ConsoleStyle.h"

int ConsoleStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
