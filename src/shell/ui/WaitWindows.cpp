/*
 * Builds the three wait dialogs that long commands show and wraps them behind the WaitWindow
 * interface. Each dialog lays out its child widgets at fixed pixel positions, then fixes its size
 * and centres itself on its screen. createWaitWindow picks a wrapper by kind and the wrapper shows
 * its dialog on construction. ProgressWait drives two real progress bars and two text lines, while
 * MessageWait only shows the level 0 text and remembers values without drawing them.
 */
#include "shell/ui/WaitWindows.h"

#include "core/ui/UiResources.h"

#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>

namespace {

const QString Caption = QStringLiteral("系统提示");

// An animation shipped with the program, started and repeating.
QLabel *animation(QWidget *parent, const QString &file, const QRect &geometry)
{
    // Called before the movie is created so that the file can be found among the program's
    // resources.
    ensureUiResources();
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Animate1"));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    auto *movie = new QMovie(file, QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    return label;
}

// The range starts at 0 to 100; callers reset it with setRange before use, as
// ProgressWait::setRange does.
QProgressBar *gauge(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setGeometry(geometry);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    QPalette palette = bar->palette();
    // The bar colour is set through the palette, so styles that ignore palettes may show their own
    // colour.
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));  // navy
    bar->setPalette(palette);
    return bar;
}

QLabel *textLine(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The panel covers the whole window from its top left corner. Callers set its left margin so the
// wrapped text starts to the right of the animation placed inside it.
QLabel *sunkenPanel(QWidget *parent, QSize size)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(QStringLiteral("Panel_mess"));
    panel->setGeometry(QRect(QPoint(0, 0), size));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    return panel;
}

// The size is fixed before moving because the centring uses rect(), which depends on the size. For
// example, a 490 by 131 window has its rect centre at (244, 65), and that point is moved onto the
// centre of the screen's available area. Without a screen the window keeps its position.
void fixCentred(QWidget *window, QSize size)
{
    window->setFixedSize(size);
    if (QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

}  // namespace

Tw_message::Tw_message(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Tw_message"));
    setWindowTitle(Caption);
    const int width = 490;
    // The animation is centred horizontally: (490 - 272) / 2 = 109 pixels from the left edge.
    Animate1 = animation(this, QStringLiteral(":/ui/animations/findfolder.gif"), QRect((width - 272) / 2, 4, 272, 50));
    Gauge = gauge(this, QStringLiteral("Gauge"), QRect(16, 58, width - 32, 14));
    Label_mess = textLine(this, QStringLiteral("Label_mess"), QRect(8, 74, width - 16, 16));
    Gauge1 = gauge(this, QStringLiteral("Gauge1"), QRect(16, 94, width - 32, 14));
    Label_mess1 = textLine(this, QStringLiteral("Label_mess1"), QRect(8, 110, width - 16, 16));
    // The second bar and text line stay hidden until ProgressWait::showSecondLevel shows them. The
    // window height of 131 already leaves room for both.
    Gauge1->hide();
    Label_mess1->hide();
    fixCentred(this, QSize(width, 131));
}

Tw_message_delay::Tw_message_delay(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Tw_message_delay"));
    setWindowTitle(Caption);
    const QSize size(381, 59);
    Panel_mess = sunkenPanel(this, size);
    // The 44 pixel left margin keeps the text clear of the 40 pixel animation at x = 2.
    Panel_mess->setContentsMargins(44, 0, 4, 0);
    Animate1 = animation(Panel_mess, QStringLiteral(":/ui/animations/findfile.gif"), QRect(2, 2, 40, 40));
    fixCentred(this, size);
}

Tw_Progress_Animate::Tw_Progress_Animate(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Tw_Progress_Animate"));
    setWindowTitle(Caption);
    const QSize size(404, 87);
    Panel_mess = sunkenPanel(this, size);
    Panel_mess->setContentsMargins(60, 0, 4, 0);
    // The animation is centred vertically in the panel: (87 - 49) / 2 = 19.
    Animate1 = animation(Panel_mess, QStringLiteral(":/ui/animations/findcomputer.gif"),
                         QRect(8, (size.height() - 49) / 2, 49, 49));
    fixCentred(this, size);
}

namespace {

class ProgressWait : public WaitWindow {
public:
    // Showing the dialog here means creating the wrapper is what opens the window, and destroying
    // it closes the window.
    ProgressWait() { m_window.show(); }
    // Any level other than 0 goes to the second line, and the same holds for bar().
    void setText(int level, const QString &text) override { (level == 0 ? m_window.Label_mess : m_window.Label_mess1)->setText(text); }
    void setRange(int level, int maximum) override { bar(level)->setRange(0, maximum); }
    void setValue(int level, int value) override { bar(level)->setValue(value); }
    int value(int level) const override { return bar(level)->value(); }
    void showSecondLevel() override
    {
        m_window.Gauge1->show();
        m_window.Label_mess1->show();
    }
    void repaint() override { m_window.repaint(); }

private:
    QProgressBar *bar(int level) const { return level == 0 ? m_window.Gauge : m_window.Gauge1; }
    Tw_message m_window;
};

// The message windows have one text and no bars; positions are only remembered.
template <class Window>
class MessageWait : public WaitWindow {
public:
    MessageWait() { m_window.show(); }
    void setText(int level, const QString &text) override
    {
        if (level == 0)
            m_window.Panel_mess->setText(text);
    }
    void setRange(int, int) override {}
    // Any level other than 0 shares slot 1, so value() returns exactly what setValue stored even
    // though nothing is drawn.
    void setValue(int level, int value) override { m_values[level == 0 ? 0 : 1] = value; }
    int value(int level) const override { return m_values[level == 0 ? 0 : 1]; }
    void showSecondLevel() override {}
    void repaint() override { m_window.repaint(); }

private:
    Window m_window;
    int m_values[2] = {0, 0};
};

}  // namespace

std::unique_ptr<WaitWindow> createWaitWindow(WaitKind kind)
{
    switch (kind) {
    case WaitKind::Progress:
        return std::make_unique<ProgressWait>();
    case WaitKind::Delay:
        return std::make_unique<MessageWait<Tw_message_delay>>();
    case WaitKind::Animate:
        return std::make_unique<MessageWait<Tw_Progress_Animate>>();
    }
    // Only reached for a kind outside the three listed cases.
    return nullptr;
}
