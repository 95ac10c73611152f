#pragma once

#include "core/ui/WindowRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class MdiKeyboard;

// The program's main window: an MDI frame with the menu bar, the tool bar and the
// status bar. It runs the console login at its first paint, offers logout and exit,
// opens the management windows (one instance per class) and, through an application
// event filter, lists and prepares every window of the program the first time it
// becomes active.
class Tw_Console_Main : public QMainWindow {
    Q_OBJECT
public:
    // Shows the console login over parent; true when it ended with OK.
    using LoginFunction = std::function<bool(QWidget *parent)>;

    explicit Tw_Console_Main(QWidget *parent = nullptr);
    ~Tw_Console_Main() override;

    // The main window of the program, or nullptr while there is none.
    static Tw_Console_Main *instance();

    // Without a login function the window shows without any login.
    void setLoginFunction(LoginFunction login) { m_login = std::move(login); }

    // The window opener. Mode is "LAYER", "MIN", "MAX", "NORMAL" or "CENTER" in any
    // letter case. An open window of exactly that class is brought forward instead of
    // making a second one. A new one comes from create, else from the factory
    // registered for the class name; nullptr when there is neither. The window is
    // stored as the class's program-wide reference (openedWindow).
    QWidget *openWindow(const QString &className, const QString &mode, const WindowFactory &create = {});

    template <class T>
    T *openWindow(const QString &mode)
    {
        return qobject_cast<T *>(openWindow(QString::fromLatin1(T::staticMetaObject.className()), mode,
                                            [](QWidget *owner) -> QWidget * { return new T(owner); }));
    }

    // Restores a minimised window, shows it, brings it to the front and gives it the focus.
    void bringForward(QWidget *window);

    QMdiArea *mdiArea() const { return m_mdi; }
    // The height the bars take of the client area ("D" of the window opener). The bars
    // are docked outside the MDI area, so none of its height goes to them: 0.
    int barsHeight() const { return 0; }

    // The windows the message hook has listed and prepared, in the order it met them.
    QList<QWidget *> seenWindows() const;

    // The idle handler: status fields and the enabling of the window actions.
    void updateStatus();
    void updateActions();

signals:
    // The login was cancelled: the window closes without the exit question and the
    // program ends.
    void programEnding();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int GrowingFieldWidth = 150;  // the designed width of the status fields that grow

    struct SeenWindow {
        QString name;
        QString caption;
        QPointer<QWidget> window;
    };

    void createMenus();
    void createToolBar();
    void createStatusBar();
    void loadAnimation();
    QAction *action(const QString &name, const QString &text, void (Tw_Console_Main::*slot)(),
                     const QKeySequence &shortcut = {});
    QAction *childWindowAction(const QString &name, const QString &text, const QString &className);
    QAction *modalWindowAction(const QString &name, const QString &text, const QString &className);

    QWidget *findWindow(const QString &className) const;
    QMdiSubWindow *subWindowOf(QWidget *window) const;
    int openChildCount() const;

    void loginAtPaint();
    bool runLogin();
    void endProgram();
    void logout();
    void exitProgram();
    void setLogoutCaption();

    void messageHook();
    QWidget *activeForm() const;
    // The manual's page of the window that holds widget, or of the window that opened it;
    // empty for none.
    static QString helpPageOf(QWidget *widget);
    // The widget whose window F1 pressed in receiver is meant for.
    QWidget *helpKeyWindow(QWidget *receiver) const;
    void prune();
    void fillWindowList();

    void closeActive();
    void closeAll();
    void cascade();
    void tileVertically();
    void tileHorizontally();
    void maximizeActive();
    void minimizeAll();
    void arrangeIcons();
    void printerSetup();
    void calculator();
    void setTime();
    void help();
    void homePage();
    void support();
    void about();
    void openModal(const QString &className);

    LoginFunction m_login;
    bool m_loginRunning = false;
    bool m_loginQueued = false;
    QPointer<QWidget> m_loginBroughtForward;  // the login dialog a repaint has brought forward
    bool m_ending = false;
    bool m_inHook = false;
    bool m_locksStale = true;
    QString m_hint;
    std::vector<SeenWindow> m_seen;

    QMdiArea *m_mdi = nullptr;
    MdiKeyboard *m_keyboard = nullptr;
    QLabel *m_animate = nullptr;
    QLabel *m_imageBar = nullptr;
    QMenu *m_windowList = nullptr;
    QAction *m_logout = nullptr;
    QList<QAction *> m_childActions;            // enabled only while a child is open
    QHash<QAction *, QString> m_factoryActions;  // enabled only while a factory is registered
    QLabel *m_hintField = nullptr;
    QLabel *m_dateTimeField = nullptr;
    QLabel *m_capsField = nullptr;
    QLabel *m_numField = nullptr;
    QLabel *m_scrollField = nullptr;
    QLabel *m_operatorField = nullptr;
};
