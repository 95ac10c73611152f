#pragma once

#include <QString>
#include <stdexcept>

// An error that carries the text to show the user: the driver's or the system's own
// words, or one of the program's messages. Commands that do not catch it end, and the
// application's default error display shows the text alone.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
