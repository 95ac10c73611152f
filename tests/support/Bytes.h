#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Test failures show a QString as quoted UTF-8 text.
void PrintTo(const QString &text, std::ostream *os);

// The bytes of a file; empty when it cannot be read.
QByteArray readBytes(const QString &path);
// Writes bytes as the whole file; a file that cannot be written fails the test.
void writeBytes(const QString &path, const QByteArray &bytes);
