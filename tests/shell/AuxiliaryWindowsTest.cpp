/*
 * Checks the shell's auxiliary pieces without a database: window placement arithmetic, the three
 * kinds of wait window, the about box's hover links, the default error display, and the Qt message
 * and file-filter services. Tests that show windows find them among the application's visible
 * top-level widgets by object name. Modal dialogs are answered by handlers registered with
 * whenModal before the call that opens them. ScriptedUi records opened addresses and message texts
 * for the tests that check them.
 */
#include "core/ui/ErrorDisplay.h"
#include "platform/Error.h"
#include "platform/ui/QtUiServices.h"
#include "shell/ui/Tw_AboutBox.h"
#include "shell/ui/WaitWindows.h"
#include "shell/ui/WindowPlacement.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Returns the first visible top-level widget with the given object name, cast to T. It returns
// null when none is visible or the cast fails, so a closed window reads as absent.
template <class T>
T *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<T *>(w);
    return nullptr;
}

TEST(WindowPlacement, ModesAreReadWithoutRegardToCase)
{
    // Any mix of letter case is accepted, and a name outside the five modes gives no mode.
    EXPECT_EQ(parseOpenMode("layer"), OpenMode::Layer);
    EXPECT_EQ(parseOpenMode("Min"), OpenMode::Min);
    EXPECT_EQ(parseOpenMode("MAX"), OpenMode::Max);
    EXPECT_EQ(parseOpenMode("normal"), OpenMode::Normal);
    EXPECT_EQ(parseOpenMode("cEnTeR"), OpenMode::Center);
    EXPECT_EQ(parseOpenMode("middle"), std::nullopt);
}

TEST(WindowPlacement, CenterRoundsHalvesToEven)
{
    // Each pair is a numerator and its half, with exact halves rounded to even. For example, 5
    // gives 2.5, which rounds to 2; 7 gives 3.5, which rounds to 4; -3 gives -1.5, which rounds to
    // -2; and -5 gives -2.5, which rounds to -2.
    const std::pair<int, int> halves[] = {{5, 2}, {7, 4}, {6, 3}, {1, 0}, {3, 2}, {-1, 0}, {-3, -2}, {-5, -2}, {0, 0}};
    for (auto [numerator, expected] : halves)
        EXPECT_EQ(halveRoundingToEven(numerator), expected) << numerator;
    // (1000 - 300 - 5) / 2 = 347.5 -> 348; (700 - 0 - 200 - 5) / 2 = 247.5 -> 248
    EXPECT_EQ(centerPosition(QSize(1000, 700), 0, QSize(300, 200)), QPoint(348, 248));
    // (1000 - 301 - 5) / 2 = 347; (700 - 10 - 200 - 5) / 2 = 242.5 -> 242
    EXPECT_EQ(centerPosition(QSize(1000, 700), 10, QSize(301, 200)), QPoint(347, 242));
    // The layer is the area less 5 in width and less the offset plus 5 in height: 1000 - 5 = 995
    // and 700 - 10 - 5 = 685.
    EXPECT_EQ(layerRect(QSize(1000, 700), 10), QRect(0, 0, 995, 685));
}

TEST(WaitWindows, ProgressWindowShowsOnlyTheFirstPairUntilAskedForTheSecond)
{
    // Creating the progress wait window shows it at once, so it can be found among the top-level
    // widgets right away.
    std::unique_ptr<WaitWindow> wait = createWaitWindow(WaitKind::Progress);
    auto *window = topLevel<Tw_message>(QStringLiteral("Tw_message"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("系统提示"));
    EXPECT_EQ(window->size(), QSize(490, 131));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(find<QLabel>(window, "Animate1")->movie()->state() == QMovie::Running);

    // Range, value and text go to channel 0, the first bar and label, while channel 1's controls
    // stay hidden with value 0 and empty text.
    wait->setRange(0, 10);
    wait->setValue(0, 4);
    wait->setText(0, QStringLiteral("正在复制"));
    wait->repaint();
    EXPECT_TRUE(find<QProgressBar>(window, "Gauge")->isVisible());
    EXPECT_TRUE(find<QLabel>(window, "Label_mess")->isVisible());
    EXPECT_EQ(find<QLabel>(window, "Label_mess")->text(), QStringLiteral("正在复制"));
    EXPECT_EQ(wait->value(0), 4);
    EXPECT_FALSE(find<QProgressBar>(window, "Gauge1")->isVisible());
    EXPECT_FALSE(find<QLabel>(window, "Label_mess1")->isVisible());
    EXPECT_EQ(find<QProgressBar>(window, "Gauge1")->value(), 0);
    EXPECT_TRUE(find<QLabel>(window, "Label_mess1")->text().isEmpty());

    // Only showSecondLevel reveals the second bar and label.
    wait->showSecondLevel();
    EXPECT_TRUE(find<QProgressBar>(window, "Gauge1")->isVisible());
    EXPECT_TRUE(find<QLabel>(window, "Label_mess1")->isVisible());

    // Destroying the wait window closes it, so no visible Tw_message remains.
    wait.reset();
    EXPECT_EQ(topLevel<Tw_message>(QStringLiteral("Tw_message")), nullptr);
}

TEST(WaitWindows, MessageWindowsShowTheirTextInThePanel)
{
    struct Case {
        WaitKind kind;
        const char *name;
        QSize size;
        bool onTop;
    };
    // The delay window stays on top and the animate window does not. Both are frameless and show
    // their text in the Panel_mess label.
    for (const Case &c : {Case{WaitKind::Delay, "Tw_message_delay", QSize(381, 59), true},
                          Case{WaitKind::Animate, "Tw_Progress_Animate", QSize(404, 87), false}}) {
        std::unique_ptr<WaitWindow> wait = createWaitWindow(c.kind);
        auto *window = topLevel<QDialog>(QString::fromLatin1(c.name));
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(bool(window->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        auto *panel = find<QLabel>(window, "Panel_mess");
        EXPECT_TRUE(panel->text().isEmpty());
        EXPECT_EQ(find<QLabel>(window, "Animate1")->movie()->state(), QMovie::Running);
        wait->setText(0, QStringLiteral("请稍候..."));
        wait->repaint();
        EXPECT_EQ(panel->text(), QStringLiteral("请稍候..."));
    }
}

TEST(AboutBox, LinksOpenTheirAddressesAndEndPlainAfterHover)
{
    ScriptedUi scripted;
    // The box is not deleted here, because closing it frees it, which the guard checks at the end.
    auto *box = new Tw_AboutBox;
    box->show();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("关于本系统"));
    EXPECT_EQ(find<QLabel>(box, "ProductName")->text(), QStringLiteral("澜拓软件控制台"));
    EXPECT_EQ(find<QLabel>(box, "Version")->text(), QStringLiteral("V1.0"));
    EXPECT_EQ(find<QPushButton>(box, "OKButton")->text(), QStringLiteral("确信"));

    for (const char *name : {"Label_HomePage", "Label_Mail"}) {
        auto *link = find<HoverLink>(box, name);
        const QPointF inside(2, 2);
        // An enter event makes the link bold and underlined, and a leave event makes it plain. A
        // left-button release then opens its address, which ScriptedUi records.
        QEnterEvent enter(inside, inside, link->mapToGlobal(inside));
        QApplication::sendEvent(link, &enter);
        EXPECT_TRUE(link->font().bold() && link->font().underline()) << name;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_FALSE(link->font().bold()) << name;
        EXPECT_FALSE(link->font().underline()) << name;

        QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &release);
    }
    EXPECT_EQ(scripted.openedUrls, QStringList({"http://www.lantuo.com", "mailto:support@lantuo.com"}));
    EXPECT_EQ(find<QLabel>(box, "Label_Mail")->text(), QStringLiteral("mailto:support@lantuo.com"));

    QPointer<Tw_AboutBox> guard(box);
    find<QPushButton>(box, "OKButton")->click();
    // Deferred deletions are flushed, so any deletion scheduled by closing runs before the guard
    // is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());  // closing frees it
}

TEST(DefaultErrorDisplay, ShowsTheTextAloneAndEndsOnlyTheCommand)
{
    ScriptedUi scripted;
    // An Error and a std::exception both end the command with false and show only their text,
    // while a command that returns true shows nothing.
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw Error(QStringLiteral("磁盘已满")); }));
    EXPECT_FALSE(deliverShowingErrors([]() -> bool { throw std::runtime_error("disk full"); }));
    EXPECT_TRUE(deliverShowingErrors([] { return true; }));
    EXPECT_EQ(scripted.messageTexts(), QStringList({"磁盘已满", "disk full"}));
}

TEST(QtUiServices, FiltersAndProgramChecks)
{
    // Filters come as pipe-separated caption and pattern pairs. A *.* pattern becomes *, and
    // patterns joined by semicolons become one space-separated list.
    EXPECT_EQ(QtUiServices::nameFilters(QStringLiteral("Access数据库(*.mdb)|*.mdb|所有文件|*.*")),
              QStringList({"Access数据库(*.mdb) (*.mdb)", "所有文件 (*)"}));
    EXPECT_EQ(QtUiServices::nameFilters(QStringLiteral("表格|*.xls;*.dbf")), QStringList{"表格 (*.xls *.dbf)"});
    // sh gives 0, an unknown name or a missing file in an existing folder gives 2, a path in a
    // missing folder gives 3, and an existing file without execute permission gives 11.
    EXPECT_EQ(QtUiServices::checkProgram(QStringLiteral("sh")), 0);
    EXPECT_EQ(QtUiServices::checkProgram(QStringLiteral("no-such-program-here")), 2);
    EXPECT_EQ(QtUiServices::checkProgram(QStringLiteral("/no/such/folder/prog")), 3);
    EXPECT_EQ(QtUiServices::checkProgram(QStringLiteral("/bin/no-such-program-here")), 2);
    TempDir dir;
    QFile plain(dir.file("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QtUiServices::checkProgram(dir.file("plain.txt")), 11);
}

TEST(QtUiServices, MessageBoxesFollowTheirFlags)
{
    QtUiServices services;
    // Registers a handler for the next modal that records its caption, icon and button count, then
    // clicks the button whose text matches.
    auto answer = [](const QString &button, QString *caption, QMessageBox::Icon *icon, int *buttons) {
        whenModal([=](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            *caption = box->windowTitle();
            *icon = box->icon();
            *buttons = int(box->buttons().size());
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    };
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    answer(QStringLiteral("取消"), &caption, &icon, &buttons);
    // A question box has two buttons, and here it is answered with Cancel.
    EXPECT_EQ(services.showMessage(QStringLiteral("确信退出本系统吗?"), UiServices::Question, QStringLiteral("系统提示")),
              UiServices::Cancel);
    EXPECT_EQ(caption, QStringLiteral("系统提示"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, 2);

    answer(QStringLiteral("确定"), &caption, &icon, &buttons);
    EXPECT_EQ(services.showMessage(QStringLiteral("文件没找到!"), UiServices::Warning, QStringLiteral("系统提示")),
              UiServices::Ok);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1);

    answer(QStringLiteral("确定"), &caption, &icon, &buttons);
    // Flags of 0 give a single-button box with no icon, and it keeps the caption passed in.
    EXPECT_EQ(services.showMessage(QStringLiteral("指定文件没找到"), 0, QStringLiteral("错误")), UiServices::Ok);
    EXPECT_EQ(caption, QStringLiteral("错误"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    // Every registered handler was used, so each call really opened a box.
    EXPECT_TRUE(allModalsServed());
}

}  // namespace
