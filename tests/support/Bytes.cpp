/*
 * Reads and writes whole files as bytes for tests, and lets gtest print a QString as quoted UTF-8
 * text.
 */
#include "support/Bytes.h"

#include <QFile>
#include <gtest/gtest.h>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // A short write fails the test too.
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}
