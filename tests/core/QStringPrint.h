#pragma once

#include <QString>
#include <ostream>

// Readable QString values in GoogleTest failure messages. Every test file of this
// program that compares QStrings includes it, so that all of them print the same way.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
