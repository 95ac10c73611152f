/*
 * Builds the fixed-size About dialog: a sunken panel with the product picture on the left and
 * texts on the right. Company, home page and mail address come from the configuration through the
 * desktop commands. HoverLink labels turn bold and underlined under the mouse and open their
 * address through UiServices. The dialog deletes itself on close and centres itself on its
 * screen's available area.
 */
#include "shell/ui/Tw_AboutBox.h"

#include "core/ui/UiResources.h"
#include "platform/UiServices.h"
#include "platform/ui/DialogFrame.h"
#include "shell/ui/DesktopCommands.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

HoverLink::HoverLink(const QString &text, const QString &address, QWidget *parent)
    : QLabel(text, parent), m_address(address)
{
    setCursor(Qt::PointingHandCursor);
    // The Link role gives the text the palette's link colour.
    setForegroundRole(QPalette::Link);
}

void HoverLink::setHighlighted(bool on)
{
    QFont f = font();
    f.setBold(on);
    f.setUnderline(on);
    setFont(f);
    // The background is filled only while the link is highlighted.
    setAutoFillBackground(on);
}

void HoverLink::enterEvent(QEnterEvent *event)
{
    setHighlighted(true);
    QLabel::enterEvent(event);
}

void HoverLink::leaveEvent(QEvent *event)
{
    setHighlighted(false);
    QLabel::leaveEvent(event);
}

void HoverLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the label, so moving off before letting go opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        ui().openUrl(m_address);
    QLabel::mouseReleaseEvent(event);
}

Tw_AboutBox::Tw_AboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    useDialogFrame(this);
    ensureUiResources();
    setObjectName(QStringLiteral("Tw_AboutBox"));
    setWindowTitle(QStringLiteral("关于本系统"));
    // The dialog frees itself when closed; a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto *icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // The fixed size with scaled contents stretches the picture to 127 by 227 whatever its own
    // size.
    icon->setFixedSize(127, 227);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/ui/images/product.png")));

    auto *product = new QLabel(QStringLiteral("澜拓软件控制台"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    product->setFont(big);
    auto *version = new QLabel(QStringLiteral("V1.0"), panel);
    version->setObjectName(QStringLiteral("Version"));
    auto *company = new QLabel(desktop::companyName(), panel);
    company->setObjectName(QStringLiteral("Label_Company"));
    const QString home = desktop::homePage();
    auto *homeLink = new HoverLink(home, home, panel);
    homeLink->setObjectName(QStringLiteral("Label_HomePage"));
    // The mailto: prefix makes the desktop open the mail program; the shown text carries the
    // prefix too.
    const QString mail = QStringLiteral("mailto:") + desktop::supportMail();
    auto *mailLink = new HoverLink(mail, mail, panel);
    mailLink->setObjectName(QStringLiteral("Label_Mail"));

    auto *texts = new QVBoxLayout;
    texts->addSpacing(16);
    texts->addWidget(product);
    texts->addWidget(version);
    texts->addStretch(1);
    texts->addWidget(company);
    texts->addWidget(homeLink);
    texts->addWidget(mailLink);
    texts->addSpacing(16);

    auto *inside = new QHBoxLayout(panel);
    inside->setContentsMargins(8, 8, 16, 8);
    inside->setSpacing(16);
    inside->addWidget(icon);
    inside->addLayout(texts, 1);

    auto *ok = new QPushButton(QStringLiteral("确信"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    // SetFixedSize locks the dialog to its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size must be final before centring, since rect() is used. Example: 400x300 on an
    // available area of 1920x1040 at 0,0 gives (959,519) minus (199,149), a top left of (760,370).
    adjustSize();
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
