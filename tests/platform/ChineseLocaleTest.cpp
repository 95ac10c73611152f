#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const char ChildVariable[] = "CONSOLE_LOCALE_CHECK";

// What a person sees of Qt's own texts, checked inside a test program started in another
// locale (the child of the test below).
void checkQtTextsAreChinese()
{
    EXPECT_EQ(QLocale::system().name(), "zh_CN");
    EXPECT_EQ(QLocale().name(), "zh_CN");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), "确定");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "取消");

    // The file dialog's list: column titles, a folder's type, a size and a date.
    TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    QFile file(dir.file("data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(root) == 2; }, 60000));
    const QStringList titles = {model.headerData(0, Qt::Horizontal).toString(),
                                model.headerData(1, Qt::Horizontal).toString(),
                                model.headerData(2, Qt::Horizontal).toString(),
                                model.headerData(3, Qt::Horizontal).toString()};
    EXPECT_EQ(titles, QStringList({"名称", "体积", "类型", "修改日期"}));
    const QModelIndex sub = model.index(dir.file("sub"));
    EXPECT_EQ(sub.siblingAtColumn(2).data().toString(), "文件夹");
    const QModelIndex data = model.index(dir.file("data.bin"));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(data.siblingAtColumn(1).data().toString(), chinese.formattedDataSize(3000));
    EXPECT_EQ(data.siblingAtColumn(3).data().toString(),
              chinese.toString(model.lastModified(data), QLocale::ShortFormat));
}

}  // namespace

// Started in the locale of a desktop that is not Chinese (or of none), a test program
// speaks Chinese as the program does: it checks that in a child process of its own.
TEST(ChineseLocale, QtOwnTextsAreChineseWhateverTheEnvironmentSays)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        checkQtTextsAreChinese();
        return;
    }
    struct Case {
        const char *name;
        QStringList variables;  // set; LANG and the LC_ variables are removed first
    };
    const Case cases[] = {
        {"no locale at all", {}},
        {"C", {"LANG=C", "LC_ALL=C"}},
        {"English", {"LANG=en_US.UTF-8", "LC_TIME=en_GB.UTF-8", "LANGUAGE=en_US:en"}},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys())
            if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_"))
                environment.remove(name);
        for (const QString &variable : c.variables)
            environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        environment.insert(ChildVariable, "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ChineseLocale.QtOwnTextsAreChineseWhateverTheEnvironmentSays"});
        ASSERT_TRUE(child.waitForFinished(120000)) << c.name;
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << c.name << "\n" << output.toStdString();
        EXPECT_FALSE(output.contains("Detected locale")) << c.name << "\n" << output.toStdString();
    }
}
