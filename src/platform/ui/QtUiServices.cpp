/*
 * Implements the program's UI services on Qt widgets: message boxes built from Windows-style flag
 * words, file dialogs fed from "desc|pattern" filter strings, a printer shared by the whole
 * process, URL opening, and detached program starts that are checked before they run. Each dialog
 * is parented to the active window and run modally with exec(). The operator password prompt and
 * the wait windows go through stored function objects. The constructor installs a plain input box
 * as the prompt, and without a factory every wait window is a NoWaitWindow that only remembers its
 * values.
 */
#include "platform/ui/QtUiServices.h"

#include "platform/ui/DialogFrame.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Windows' message box flags: the low four bits choose the buttons, the next four the icon.
constexpr int ButtonsMask = 0x0F;
// Example: flags 0x24 give icon bits 0x20, which iconOf maps to the question icon, and button bits
// 4, which showMessage turns into the Yes and No pair.
constexpr int IconMask = 0xF0;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

// Any icon value other than the four listed, including no icon bits at all, gives a box without an
// icon.
QMessageBox::Icon iconOf(int flags)
{
    switch (flags & IconMask) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A wait window that shows nothing, for when none is plugged in.
class NoWaitWindow : public WaitWindow {
public:
    void setText(int, const QString &) override {}
    void setRange(int, int) override {}
    // Level 0 has its own slot and every other level shares the second, so value() returns what
    // the last setValue for that slot stored.
    void setValue(int level, int value) override { m_values[level == 0 ? 0 : 1] = value; }
    int value(int level) const override { return m_values[level == 0 ? 0 : 1]; }
    void showSecondLevel() override {}
    void repaint() override {}

private:
    int m_values[2] = {0, 0};
};

// Used until setPasswordPrompt replaces it. It returns nullopt when the dialog is cancelled or
// closed, and an accepted entry comes back in upper case, so "abc" and "ABC" give the same
// password.
std::optional<QString> plainPasswordPrompt()
{
    QInputDialog dialog(QApplication::activeWindow());
    useDialogFrame(&dialog);
    dialog.setWindowTitle(QStringLiteral("系统提示"));
    dialog.setLabelText(QStringLiteral("请输入操作员口令:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // The length limit is set only when the dialog's line edit is found among its children;
    // otherwise the entry has no limit.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setMaxLength(10);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toUpper();
}

// A message box is as wide as its text and buttons; a short text with two buttons leaves
// too little room for the caption beside the frame's buttons ("系…示"). Reserve it.
void keepTitleWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The caption is measured with the dialog's own font, so the factor and the fixed 160 pixels
    // make room for the larger title font and the frame's buttons. Example: a 40-pixel caption
    // reserves 40*3/2+160 = 220 pixels.
    const int caption = box.fontMetrics().horizontalAdvance(box.windowTitle());
    // The frame's title font is usually larger than the dialog's, and its buttons sit beside it.
    const int width = caption * 3 / 2 + 160;
    // A spacer of zero height in a new last row that spans every column makes the grid at least
    // that wide without adding any height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

// m_waitWindows stays empty here, so openWaitWindow falls back to NoWaitWindow until a factory is
// set.
QtUiServices::QtUiServices() : m_password(plainPasswordPrompt) {}

QPrinter &QtUiServices::printer()
{
    // One printer for the whole process, created on the first call, so the settings chosen in
    // printerSetup are the ones later printing finds.
    static QPrinter shared;
    return shared;
}

int QtUiServices::showMessage(const QString &text, int flags, const QString &caption)
{
    QMessageBox box(iconOf(flags), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    const int buttons = flags & ButtonsMask;
    // Pairs each added button with the code it stands for, so the clicked button can be mapped
    // back to a code after exec().
    QList<std::pair<QAbstractButton *, int>> results;
    auto add = [&](const QString &label, QMessageBox::ButtonRole role, int result) {
        QPushButton *button = box.addButton(label, role);
        results.append({button, result});
        return button;
    };
    // Only the button codes 1, 3 and 4 are recognised; 0 and every other value give a single OK
    // button.
    switch (buttons) {
    case 1:  // OK, Cancel
        box.setDefaultButton(add(QStringLiteral("确定"), QMessageBox::AcceptRole, Ok));
        box.setEscapeButton(add(QStringLiteral("取消"), QMessageBox::RejectRole, Cancel));
        break;
    case 3:  // Yes, No, Cancel
        box.setDefaultButton(add(QStringLiteral("是"), QMessageBox::YesRole, IdYes));
        add(QStringLiteral("否"), QMessageBox::NoRole, IdNo);
        box.setEscapeButton(add(QStringLiteral("取消"), QMessageBox::RejectRole, Cancel));
        break;
    case 4:  // Yes, No
        box.setDefaultButton(add(QStringLiteral("是"), QMessageBox::YesRole, IdYes));
        box.setEscapeButton(add(QStringLiteral("否"), QMessageBox::NoRole, IdNo));
        break;
    default:  // OK
        box.setEscapeButton(add(QStringLiteral("确定"), QMessageBox::AcceptRole, Ok));
        break;
    }
    // Runs before useDialogFrame, so the spacer is already in the layout when the frame is
    // applied.
    keepTitleWhole(box);
    useDialogFrame(&box);
    box.exec();
    for (const auto &[button, result] : results)
        if (box.clickedButton() == button)
            return result;
    // Reached only when no listed button was clicked. The result is that of each case's escape
    // button: Cancel, No, or OK.
    return buttons == 1 || buttons == 3 ? Cancel : (buttons == 4 ? IdNo : Ok);
}

QStringList QtUiServices::nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Walks the description and pattern pairs; a trailing description without a pattern is
    // dropped. Example: "Text|*.txt;*.*" gives "Text (*.txt *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // The catch-all "*.*" is passed to Qt as "*".
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QString QtUiServices::runFileDialog(bool save, const QString &title, const QString &startPath,
                                    const QString &filter, const QString &defaultSuffix)
{
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening requires an existing file, while saving accepts any name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The commands ask their own question about an existing file (or refuse it); Qt's
    // would come first and ask twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
    const QStringList filters = nameFilters(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix.startsWith(QLatin1Char('.')) ? defaultSuffix.mid(1) : defaultSuffix);
    if (!startPath.isEmpty()) {
        QFileInfo start(startPath);
        // A directory as the start path only sets the folder. A file path opens its folder with
        // the file name preselected, whether or not that file exists.
        if (start.isDir()) {
            dialog.setDirectory(startPath);
        } else {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
    }
    // Cancelling, or accepting with nothing selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Only the first selection is used, with the platform's separators, for example backslashes on
    // Windows.
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QString QtUiServices::getOpenFileName(const QString &title, const QString &startPath, const QString &filter)
{
    return runFileDialog(false, title, startPath, filter, {});
}

QString QtUiServices::getSaveFileName(const QString &title, const QString &startPath, const QString &filter,
                                      const QString &defaultSuffix)
{
    return runFileDialog(true, title, startPath, filter, defaultSuffix);
}

bool QtUiServices::printerSetup()
{
    QPrintDialog dialog(&printer(), QApplication::activeWindow());
    // Allows printing to a file. The result is true only when the dialog is accepted.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

bool QtUiServices::openUrl(const QString &address)
{
    // A text without a scheme, such as a bare host name or a path, is instead interpreted by
    // fromUserInput, which guesses a file or web URL.
    QUrl url(address, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    return QDesktopServices::openUrl(url);
}

int QtUiServices::checkProgram(const QString &program)
{
    // Result codes: 0 when the program can run, 2 when the name is empty or not found, 3 when its
    // directory is missing, and 11 when it names a directory or a file that is not executable.
    if (program.isEmpty())
        return 2;
    // A bare name is looked up on the executable search path, while a name containing a separator
    // is checked on disk.
    if (!program.contains(QLatin1Char('/')) && !program.contains(QDir::separator()))
        return QStandardPaths::findExecutable(program).isEmpty() ? 2 : 0;
    QFileInfo file(program);
    if (!file.absoluteDir().exists())
        return 3;
    if (!file.exists())
        return 2;
    if (file.isDir() || !file.isExecutable())
        return 11;
    return 0;
}

int QtUiServices::startProgram(const QString &commandLine)
{
    // splitCommand honours quotes, so a quoted program path with spaces stays one argument. An
    // empty command line gives an empty program and code 2.
    QStringList arguments = QProcess::splitCommand(commandLine);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (int code = checkProgram(program))
        return code;
    // It exists and may be run: a failure now is the file itself.
    return QProcess::startDetached(program, arguments) ? 0 : 11;
}

std::optional<QString> QtUiServices::askOperatorPassword()
{
    // Calls whichever prompt is installed; nullopt means the operator cancelled.
    return m_password();
}

std::unique_ptr<WaitWindow> QtUiServices::openWaitWindow(WaitKind kind)
{
    // The factory, when set, supplies every wait window. Otherwise the caller gets a window that
    // only records its values.
    if (m_waitWindows)
        return m_waitWindows(kind);
    return std::make_unique<NoWaitWindow>();
}

void QtUiServices::processEvents()
{
    // Handles the pending events once and returns, so a long loop that calls it keeps the windows
    // repainting.
    QCoreApplication::processEvents();
}
