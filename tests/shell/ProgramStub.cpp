// Temporary stand-in for the program-wide values until the start-up work is merged.
// Every definition is weak, so the real ones take over as soon as they are linked.
#include "core/Program.h"

#include <QDir>
#include <cstring>
#include <new>

#define STUB __attribute__((weak))

STUB Program &Program::instance()
{
    // Made without running the constructor: the console connection it would build
    // belongs to the database layer, which this stand-in does not link. All-zero Qt
    // values are valid empty values, and the tests touch only the fields set below.
    static Program *program = [] {
        void *raw = ::operator new(sizeof(Program));
        std::memset(raw, 0, sizeof(Program));
        auto *p = static_cast<Program *>(raw);
        p->settingsFileName = QStringLiteral("ltSystem.Ini");
        return p;
    }();
    return *program;
}

STUB QString Program::programFolder() const
{
    return m_programFolder;
}

STUB void Program::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

STUB QString Program::rootFolder() const
{
    QDir folder(m_programFolder);
    folder.cdUp();
    QString root = folder.absolutePath();
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

STUB QString Program::config(const QString &, const QString &defaultValue) const
{
    return defaultValue;
}
