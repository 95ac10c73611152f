#include "platform/ChineseLocale.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace {

// Texts of Qt 6.4 that its Chinese translations lack (the file dialog's type column).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QString, QString> texts = {
            {QStringLiteral("QAbstractFileIconProvider|Folder"), QStringLiteral("文件夹")},
            {QStringLiteral("QAbstractFileIconProvider|File Folder"), QStringLiteral("文件夹")},
            {QStringLiteral("QAbstractFileIconProvider|Drive"), QStringLiteral("驱动器")},
            {QStringLiteral("QAbstractFileIconProvider|File"), QStringLiteral("文件")},
            {QStringLiteral("QAbstractFileIconProvider|%1 File"), QStringLiteral("%1 文件")},
            {QStringLiteral("QFileDialog|Computer"), QStringLiteral("计算机")},
        };
        return texts.value(QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

void useChineseLocale()
{
    // Every variable that would take precedence over LANG, for the C library or for Qt.
    static const char *const overriding[] = {
        "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
        "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
        "LC_IDENTIFICATION"};
    for (const char *name : overriding)
        qunsetenv(name);
    qputenv("LANG", "zh_CN.UTF-8");
    // Without the C library's Chinese locale, the application object's setlocale() fails
    // and changes nothing: characters stay UTF-8, and Qt has nothing to warn about.
    if (!std::setlocale(LC_ALL, "zh_CN.UTF-8"))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void installChineseTexts()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
}
