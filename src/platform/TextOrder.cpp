#include "platform/TextOrder.h"

#include <QCollator>
#include <QLocale>

namespace textorder {

int compare(QStringView a, QStringView b)
{
    // one per thread: a collator is not safe to share between threads (the table copy
    // reads on a thread of its own)
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    if (order != 0)
        return order;
    return a.compare(b);
}

}  // namespace textorder
