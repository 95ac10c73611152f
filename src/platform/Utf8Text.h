#pragma once

// A text value still in the engine's own UTF-8, as Cursor::rawValue() gives it: a copy
// that only moves texts from one database to another need not decode and encode them.
// Every statement binds it as the same text in a QString would be bound.

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace db {

struct Utf8Text {
    QByteArray bytes;  // valid UTF-8

    QString toString() const { return QString::fromUtf8(bytes); }
};

// True when size bytes from data are well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF), so that decoding them loses nothing.
bool isValidUtf8(const char *data, qsizetype size);

}  // namespace db

// Moved as plain bytes, as QByteArray is: QVariant then holds it in place, not on the heap.
Q_DECLARE_TYPEINFO(db::Utf8Text, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(db::Utf8Text)
