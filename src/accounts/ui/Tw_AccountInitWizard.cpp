/*
 * Collects the data of a new account over seven pages held in a stack. m_page counts pages from 1
 * (welcome) to 7 (closing), and the stack index is always m_page − 1. Next calls goForward. It
 * validates the current page with checkPage before showPage moves on. On page 7 it writes
 * everything through writeAccountInit on the given connection, with the year taken from m_year at
 * that moment. The dialog is accepted only when that write succeeds. Back moves one page back
 * without any checks, and the input stays in the fields. Enter is kept away from the dialog's
 * default button.
 */
#include "accounts/ui/Tw_AccountInitWizard.h"

#include "core/ui/EnterMovesFocus.h"
#include "platform/UiServices.h"
#include "platform/ui/DialogFrame.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The font is bold at 1.3 times the label's own point size, e.g. 9 pt gives 11.7 pt.
QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

// The lines are joined with newlines because the notes are broken by hand to fit the page. The
// notes are not word-wrapped.
QLabel *noteLabel(const QStringList &lines, QWidget *parent)
{
    auto *label = new QLabel(lines.join('\n'), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Operator codes and passwords are typed in upper case.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases the text in place and accepts any input, so nothing is refused. input() then
    // reads the codes and passwords in upper case.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// The decoration on the left: an evening sky over a winding road.
QPixmap sidePicture()
{
    // Drawn at a fixed 150×320 pixels. The hills and the road are paths closed along the bottom
    // edge at y = 320.
    QPixmap picture(150, 320);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0.0, QColor(18, 52, 112));
    sky.setColorAt(0.55, QColor(80, 140, 200));
    sky.setColorAt(1.0, QColor(236, 196, 120));
    p.fillRect(picture.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 235, 170));
    p.drawEllipse(QPointF(105, 70), 18, 18);
    p.setBrush(QColor(40, 70, 60));
    QPainterPath hills(QPointF(0, 230));
    hills.cubicTo(40, 190, 80, 250, 150, 205);
    hills.lineTo(150, 320);
    hills.lineTo(0, 320);
    p.drawPath(hills);
    QPainterPath road(QPointF(60, 320));
    road.cubicTo(70, 280, 120, 270, 95, 235);
    road.lineTo(100, 235);
    road.cubicTo(135, 275, 95, 290, 100, 320);
    p.setBrush(QColor(90, 90, 90));
    p.drawPath(road);
    return picture;
}

}  // namespace

// m_connection is a reference, so the connection must outlive the wizard. Every page is built
// here, and its fields exist before Enter handling and tab order are set up.
Tw_AccountInitWizard::Tw_AccountInitWizard(db::Connection &connection, YearSource year, QWidget *parent)
    : QDialog(parent), m_connection(connection), m_year(std::move(year))
{
    useDialogFrame(this);
    setObjectName("Tw_AccountInitWizard");
    setWindowTitle(QStringLiteral("新帐套初始化向导"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setPixmap(sidePicture());
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("PageControl");
    // The order of these calls fixes the page numbers that showPage, checkPage and goForward use:
    // unit 2, operator 3, store 4, area 5, period 6, closing 7.
    m_pages->addWidget(makeWelcomePage());
    m_pages->addWidget(makeUnitPage());
    m_pages->addWidget(makeUserPage());
    m_pages->addWidget(makeStoragePage());
    m_pages->addWidget(makeAreaPage());
    m_pages->addWidget(makePeriodPage());
    m_pages->addWidget(makeClosingPage());

    m_up = new QPushButton(QStringLiteral("<上一步"), this);
    m_up->setObjectName("Button_up");
    m_down = new QPushButton(QStringLiteral("下一步>"), this);
    m_down->setObjectName("Button_down");
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName("Button3");
    connect(m_up, &QPushButton::clicked, this, &Tw_AccountInitWizard::goBack);
    connect(m_down, &QPushButton::clicked, this, &Tw_AccountInitWizard::goForward);
    // Cancel only rejects. Nothing has been written before page 7's successful write.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(m_pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addSpacing(12);
    buttons->addWidget(m_cancel);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog

    // Enter moves the focus along the fields of a page.
    m_enter = new EnterMovesFocus(this);
    m_enter->watch(m_name, m_short);
    m_enter->watch(m_short, m_addr);
    m_enter->watch(m_addr, m_tele);
    m_enter->watch(m_tele, m_fax);
    m_enter->watch(m_fax, m_post);
    m_enter->watch(m_post, m_bankName);
    m_enter->watch(m_bankName, m_bankNo);
    m_enter->watch(m_id);
    m_enter->watch(m_userName, m_password);
    m_enter->watch(m_password, m_password1);
    m_enter->watch(m_password1, m_fullName);
    m_enter->watch(m_day1, m_day2);
    // Enter in any other field stays there: it must not reach the dialog's default button.
    for (QLineEdit *edit : m_pages->findChildren<QLineEdit *>())
        m_enter->hold(edit);

    // Starts on the welcome page with Back disabled. Next has the focus, so the first key press
    // goes to it.
    m_page = 1;
    m_pages->setCurrentIndex(0);
    m_up->setEnabled(false);
    m_down->setFocus();
}

// Centres only after the base show, when the fixed-size frame geometry is known. It uses the
// screen's available area, which leaves out task bars, and it recentres on every show.
void Tw_AccountInitWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The wizard frees itself once closed, so the caller gets only the outcome. That outcome is true
// only after a successful write on page 7.
bool Tw_AccountInitWizard::run(db::Connection &connection, YearSource year, QWidget *parent)
{
    auto *wizard = new Tw_AccountInitWizard(connection, std::move(year), parent);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    return wizard->exec() == QDialog::Accepted;
}

// The edit has no parent until a page layout takes it. The object name set here is what goForward
// later looks up with findChild.
QLineEdit *Tw_AccountInitWizard::makeEdit(const char *objectName, int maxLength, const QString &text)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

void Tw_AccountInitWizard::keyPressEvent(QKeyEvent *event)
{
    // Enter that a field of a page passes on (a spin box, a radio button) must not press
    // whatever button the dialog takes for its default: on the last pages that could end
    // the wizard and throw the input away. The buttons take Enter themselves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, e.g. Escape rejects just as Cancel does.
    QDialog::keyPressEvent(event);
}

QWidget *Tw_AccountInitWizard::makeWelcomePage()
{
    auto *page = new QWidget;
    auto *motto = new QLabel(page);
    motto->setObjectName("Label_motto");
    // Each character goes on its own line so the motto reads downwards as a column. Its 11
    // characters, the comma included, give 11 lines.
    const QString words = QStringLiteral("工欲善其事，必先利其器");
    QStringList column;
    for (QChar c : words)
        column << QString(c);
    motto->setText(column.join('\n'));
    QFont big = motto->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    motto->setFont(big);
    motto->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *note = noteLabel({QStringLiteral("在当今竞争激烈的市场"), QStringLiteral("经济中，澜拓软件是您"),
                            QStringLiteral("立足摩坛，处于不败之"), QStringLiteral("地的好帮手。请在帐套"),
                            QStringLiteral("初始向导的指引下，建"), QStringLiteral("立一个最适合您公司实"),
                            QStringLiteral("际情况的系统使用环境。")},
                           page);
    note->setObjectName("Label_welcome");

    auto *layout = new QHBoxLayout(page);
    layout->addWidget(motto, 0, Qt::AlignTop);
    layout->addSpacing(16);
    layout->addWidget(note, 1, Qt::AlignVCenter);
    return page;
}

QWidget *Tw_AccountInitWizard::makeUnitPage()
{
    auto *page = new QWidget;
    // The number comes first: it is where the page starts going forward.
    m_id = makeEdit("dxEdit_ID", 8, QStringLiteral("00000000"));
    m_name = makeEdit("dxEdit_Name", 60);
    m_short = makeEdit("dxEdit_Short", 20);
    m_addr = makeEdit("dxEdit_Addr", 60);
    m_tele = makeEdit("dxEdit_LxTele", 20);
    m_fax = makeEdit("dxEdit_LxFax", 20);
    m_post = makeEdit("dxEdit_Post", 6);
    m_bankName = makeEdit("dxEdit_BankName", 40);
    m_bankNo = makeEdit("dxEdit_BankNo", 30);

    auto *grid = new QGridLayout;
    // The labels are UTF-8 byte strings, turned into QString with fromUtf8 below. The array order
    // is both the grid row and the tab order.
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"编  号:", m_id},        {"名  称:", m_name},   {"简  称:", m_short},
        {"地  址:", m_addr},      {"电  话:", m_tele},   {"传  真:", m_fax},
        {"邮  编:", m_post},      {"开户行:", m_bankName}, {"帐  号:", m_bankNo},
    };
    int row = 0;
    for (const auto &[label, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(titleLabel(QStringLiteral("本单位信息注册"), page));
    layout->addLayout(grid);
    layout->addStretch(1);
    // Chains the tab order in row order. The 9 rows give 8 pairs, from the number to the bank
    // account.
    for (int i = 1; i < int(std::size(rows)); ++i)
        QWidget::setTabOrder(rows[i - 1].second, rows[i].second);
    return page;
}

QWidget *Tw_AccountInitWizard::makeUserPage()
{
    auto *page = new QWidget;
    m_userName = makeEdit("dxEdit_UserName", 10);
    m_password = makeEdit("dxEdit_Password", 10);
    m_password1 = makeEdit("dxEdit_Password1", 10);
    m_fullName = makeEdit("dxEdit_FullName", 20);
    // The full name is left as typed. Only the code and the two passwords are upper-cased.
    for (QLineEdit *edit : {m_userName, m_password, m_password1})
        edit->setValidator(new UpperCase(edit));
    for (QLineEdit *secret : {m_password, m_password1}) {
        secret->setEchoMode(QLineEdit::Password);
        secret->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    }

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("操作员编号:")), 0, 0);
    grid->addWidget(m_userName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员口令:")), 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("记住口令哦!")), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("重输入口令:")), 2, 0);
    grid->addWidget(m_password1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员全名:")), 3, 0);
    grid->addWidget(m_fullName, 3, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(titleLabel(QStringLiteral("系统操作员定义"), page));
    layout->addLayout(grid);
    layout->addSpacing(12);
    layout->addWidget(noteLabel({QStringLiteral("注："), QStringLiteral("该功能定义系统操作员，在下一次进入本"),
                                 QStringLiteral("帐套时就使用该信息。"),
                                 QStringLiteral("以后可以使用系统用户管理、用户权限管"),
                                 QStringLiteral("理等功能进行系统操作员的增删操作等。")},
                                page));
    layout->addStretch(1);
    QWidget::setTabOrder(m_userName, m_password);
    QWidget::setTabOrder(m_password, m_password1);
    QWidget::setTabOrder(m_password1, m_fullName);
    return page;
}

QWidget *Tw_AccountInitWizard::makeStoragePage()
{
    auto *page = new QWidget;
    // Given a proposed store name, which a user can accept without typing.
    m_storage = makeEdit("dxEdit_Storage", 20, QStringLiteral("整车库"));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("仓库名称:")));
    row->addWidget(m_storage, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(titleLabel(QStringLiteral("商品存放仓库定义"), page));
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(noteLabel({QStringLiteral("注："), QStringLiteral("使用本系统需要定义一个商品存放仓库名"),
                                 QStringLiteral("称，如“整车库”。"),
                                 QStringLiteral("本系统可以实现多仓库管理，以后可以用"),
                                 QStringLiteral("仓库代码管理功能进行增加。")},
                                page));
    layout->addStretch(1);
    return page;
}

QWidget *Tw_AccountInitWizard::makeAreaPage()
{
    auto *page = new QWidget;
    m_area = makeEdit("dxEdit_Area", 20);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("片区名称:")));
    row->addWidget(m_area, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(titleLabel(QStringLiteral("商品主要销售片区"), page));
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(noteLabel({QStringLiteral("注："), QStringLiteral("本系统可以对商品的销售片区进行管理，"),
                                 QStringLiteral("在这里先定义一个主要的商品销售片区，"),
                                 QStringLiteral("以后可以用销售片区代码管理功能增加"),
                                 QStringLiteral("其它的销售片区。")},
                                page));
    layout->addStretch(1);
    return page;
}

QWidget *Tw_AccountInitWizard::makePeriodPage()
{
    auto *page = new QWidget;
    m_day1 = new QSpinBox;
    m_day1->setObjectName("SpinEdit_day1");
    // The defaults 1 to 31 cover a whole calendar month. Both days range over 1–31.
    m_day1->setRange(1, 31);
    m_day1->setValue(1);
    m_day2 = new QSpinBox;
    m_day2->setObjectName("SpinEdit_day2");
    m_day2->setRange(1, 31);
    m_day2->setValue(31);
    m_yes = new QRadioButton(QStringLiteral("是"));
    m_yes->setObjectName("RadioButton_yes");
    m_no = new QRadioButton(QStringLiteral("否"));
    m_no->setObjectName("RadioButton_no");
    // The group makes yes and no exclusive. Yes starts checked, which input() passes on as
    // acrossYears.
    auto *group = new QButtonGroup(page);
    group->addButton(m_yes);
    group->addButton(m_no);
    m_yes->setChecked(true);

    auto *days = new QHBoxLayout;
    days->addWidget(m_day1);
    days->addWidget(new QLabel(QStringLiteral("日")));
    days->addWidget(new QLabel(QStringLiteral("至")));
    days->addWidget(m_day2);
    days->addWidget(new QLabel(QStringLiteral("日")));
    days->addStretch(1);
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("是否跨年度统计:")));
    yearRow->addWidget(m_yes);
    yearRow->addWidget(m_no);
    yearRow->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(titleLabel(QStringLiteral("财务月度统计期间定义"), page));
    layout->addLayout(days);
    layout->addLayout(yearRow);
    layout->addSpacing(12);
    layout->addWidget(noteLabel({QStringLiteral("注：为了与您单位的财务月份统计期间对应，建议"),
                                 QStringLiteral("    您在这里进行定义，以后您在系统中所统计的"),
                                 QStringLiteral("    X月份数据将按该期间进行统计。")},
                                page));
    layout->addStretch(1);
    QWidget::setTabOrder(m_day1, m_day2);
    return page;
}

QWidget *Tw_AccountInitWizard::makeClosingPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(noteLabel({QStringLiteral("您已经回答了为建立一个基本系统环"),
                                 QStringLiteral("境所需要的问题，在按下“完成”按"),
                                 QStringLiteral("钮后，就可以开始对这个新建立的环"),
                                 QStringLiteral("境进行其它设置或操作了。")},
                                page));
    layout->addSpacing(16);
    layout->addWidget(noteLabel({QStringLiteral("下面就是建立供应商、经销商档案以"),
                                 QStringLiteral("及车（机）型等系统准备工作啦！")},
                                page));
    layout->addStretch(1);
    return page;
}

// Reads every field of every page, trimmed, whatever the current page. A page never reached gives
// its proposed values, e.g. the number "00000000" or the store name. Both password entries are
// passed on.
AccountInitInput Tw_AccountInitWizard::input() const
{
    AccountInitInput in;
    in.id = m_id->text().trimmed();
    in.name = m_name->text().trimmed();
    in.shortName = m_short->text().trimmed();
    in.address = m_addr->text().trimmed();
    in.telephone = m_tele->text().trimmed();
    in.fax = m_fax->text().trimmed();
    in.postCode = m_post->text().trimmed();
    in.bankName = m_bankName->text().trimmed();
    in.bankNo = m_bankNo->text().trimmed();
    in.userName = m_userName->text().trimmed();
    in.password = m_password->text().trimmed();
    in.password1 = m_password1->text().trimmed();
    in.fullName = m_fullName->text().trimmed();
    in.storage = m_storage->text().trimmed();
    in.area = m_area->text().trimmed();
    in.firstDay = m_day1->value();
    in.lastDay = m_day2->value();
    in.acrossYears = m_yes->isChecked();
    return in;
}

// The whole input is gathered on each step, so checkPage can compare fields across pages.
void Tw_AccountInitWizard::goForward()
{
    const AccountInitInput in = input();
    // Page 7 is not checked again here. The write receives what the earlier pages passed.
    if (m_page == 7) {
        if (writeAccountInit(m_connection, in, m_year()))
            accept();
        return;  // on failure the wizard stays here: "完成" again, or "取消"
    }
    // A problem names its control by object name. The message is shown, and if findChild finds
    // that name, the control gets the focus with its text selected. The wizard stays on the page.
    if (auto problem = checkPage(m_page, in)) {
        showMessage(problem->message);
        if (auto *control = findChild<QWidget *>(problem->control))
            focusWhole(control);
        return;
    }
    showPage(m_page + 1, true);
}

// Page 1 has no page before it, and Back is disabled there anyway.
void Tw_AccountInitWizard::goBack()
{
    if (m_page > 1)
        showPage(m_page - 1, false);
}

// The box's text selected, as when it is reached by Tab: typing replaces a proposed
// value such as the number's "00000000".
void Tw_AccountInitWizard::focusWhole(QWidget *control)
{
    control->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
}

// Keeps the page number, the stack index, Back's state and Next's caption in step. Next reads "完成"
// only on page 7.
void Tw_AccountInitWizard::showPage(int page, bool forward)
{
    m_page = page;
    m_pages->setCurrentIndex(page - 1);
    m_up->setEnabled(page > 1);
    m_down->setText(page == 7 ? QStringLiteral("完成") : QStringLiteral("下一步"));
    switch (page) {
    // Forward entry to page 2 starts at the number. Coming back from page 3 lands on the name,
    // e.g. Back on the operator page focuses m_name.
    case 2:
        focusWhole(forward ? m_id : m_name);
        break;
    case 3:
        focusWhole(m_userName);
        break;
    case 4:
        focusWhole(m_storage);
        break;
    case 5:
        focusWhole(m_area);
        break;
    case 6:
        m_day1->setFocus();
        break;
    // Pages without fields (1 and 7) give the focus to Next.
    default:
        m_down->setFocus();
        break;
    }
}
