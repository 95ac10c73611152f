#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text in the ANSI code page of the files the system shares with other programs (GBK).
namespace gbk {

// Throws Error when a character has no GBK form.
QByteArray encode(const QString &text);
std::optional<QByteArray> tryEncode(const QString &text);
// Bytes that are not valid GBK decode to U+FFFD.
QString decode(const QByteArray &bytes);
// Length in GBK bytes; a character without a GBK form counts as one byte ('?').
int byteLength(const QString &text);
// The longest start of text that fits in maxBytes GBK bytes; a double-byte character
// that does not fit whole is dropped.
QString cutToBytes(const QString &text, int maxBytes);

}  // namespace gbk
