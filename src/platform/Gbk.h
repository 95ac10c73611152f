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
// For files of other programs that must be written back unchanged: a byte that is not
// valid GBK decodes to a lone surrogate U+DC80..U+DCFF, which encodeKeepingBytes turns
// back into that byte. Any other character without a GBK form is an error there.
QString decodeKeepingBytes(const QByteArray &bytes);
std::optional<QByteArray> tryEncodeKeepingBytes(const QString &text);
// True when text holds a byte kept by decodeKeepingBytes.
bool hasKeptBytes(const QString &text);
// Length in GBK bytes; a character without a GBK form counts as one byte ('?').
int byteLength(const QString &text);
// The longest start of text that fits in maxBytes GBK bytes; a double-byte character
// that does not fit whole is dropped.
QString cutToBytes(const QString &text, int maxBytes);

}  // namespace gbk
