/*
 * Drives an ImportWizard through a six-step dialog: pick a source format, pick a file (and, for
 * Excel or Access, a sheet), map source fields to destination fields, preview, import, then browse
 * the result. Steps are pages of a QStackedWidget, found by object name. m_step counts the steps
 * from 1 to 6, and the sheet-list pages sit between steps 2 and 3 without a number of their own.
 * next() moves forward, copying controls into m_wizard and binding the DataGrids to its models,
 * while back() steps down one. m_busy blocks navigation and closing during the import, and
 * m_closeAllowed lets cancel and finish close without asking.
 */
#include "dbtools/ui/Tw_import_wizard.h"

#include "core/ui/ErrorDisplay.h"
#include "core/ui/Guarded.h"
#include "grid/ui/DataGrid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace dbtools;

namespace {

// Put back on the Next button at every next() call, undoing the caption that step 6 sets.
const QString NextCaption = QStringLiteral("下一步[&N]");

// Adds a named page to the stack. showPage finds pages by this object name, so each name must be
// unique among the stack's direct children.
QWidget *page(QStackedWidget *book, const char *name)
{
    auto *p = new QWidget(book);
    p->setObjectName(QLatin1String(name));
    book->addWidget(p);
    return p;
}

// Lays out a caption above a named list on a sheet-choice page and returns the list.
QListWidget *sheetList(QWidget *page, const char *name, const QString &caption)
{
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(caption, page));
    auto *list = new QListWidget(page);
    list->setObjectName(QLatin1String(name));
    layout->addWidget(list);
    return list;
}

// The import page's label and gauge as the import's progress.
class ImportGauge : public WaitWindow {
public:
    ImportGauge(QWidget *window, QLabel *label, QProgressBar *bar) : m_window(window), m_label(label), m_bar(bar) {}
    void setText(int, const QString &text) override { m_label->setText(text); }
    // A maximum below 1 becomes 1, so an empty import still gets the range 0..1 and not 0..0,
    // which QProgressBar shows as a busy indicator.
    void setRange(int, int maximum) override { m_bar->setRange(0, qMax(maximum, 1)); }
    // Values beyond the maximum are capped: for example, 120 with a maximum of 100 shows 100.
    void setValue(int, int value) override { m_bar->setValue(qMin(value, m_bar->maximum())); }
    int value(int) const override { return m_bar->value(); }
    // There is only one bar, so a second level shows nothing. The int level arguments are ignored
    // by every method here.
    void showSecondLevel() override {}
    // The import runs inside next(), so the event loop cannot redraw during it; repainting the
    // whole window lets the label and bar show progress.
    void repaint() override { m_window->repaint(); }

private:
    QWidget *m_window;
    QLabel *m_label;
    QProgressBar *m_bar;
};

// Makes one read-only column, 100 pixels wide, for each result field, captioned with the label at
// the same index. resultLabels must therefore have at least as many entries as resultFields.
std::vector<GridColumn> resultColumns(const ImportWizard &w)
{
    std::vector<GridColumn> columns;
    for (size_t i = 0; i < w.resultFields().size(); ++i)
        columns.push_back({.fieldName = w.resultFields()[i].name, .caption = w.resultLabels()[qsizetype(i)],
                           .width = 100, .readOnly = true});
    return columns;
}

}  // namespace

Tw_import_wizard::Tw_import_wizard(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tw_import_wizard"));
    setWindowTitle(QStringLiteral("数据导入向导"));

    auto *outer = new QHBoxLayout(this);
    auto *picture = new QLabel(this);  // decoration
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setFixedWidth(120);
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f4e8c, stop:1 #8fb3e0);"));
    outer->addWidget(picture);

    auto *right = new QVBoxLayout;
    Label_step = new QLabel(this);
    Label_step->setObjectName(QStringLiteral("Label_step"));
    right->addWidget(Label_step);

    Notebook_wizard = new QStackedWidget(this);
    Notebook_wizard->setObjectName(QStringLiteral("Notebook_wizard"));

    {  // 1 Format
        QWidget *p = page(Notebook_wizard, "Format");
        auto *layout = new QVBoxLayout(p);
        auto *group = new QGroupBox(QStringLiteral("请选择数据源格式:"), p);
        group->setObjectName(QStringLiteral("RadioGroup_format"));
        auto *g = new QVBoxLayout(group);
        auto radio = [&](const char *name, const QString &text) {
            auto *r = new QRadioButton(text, group);
            r->setObjectName(QLatin1String(name));
            g->addWidget(r);
            return r;
        };
        RadioButton_Dbase = radio("RadioButton_Dbase", QStringLiteral("DBase文件   (*.dbf)"));
        RadioButton_Excel = radio("RadioButton_Excel", QStringLiteral("Excel文件   (*.xls)"));
        RadioButton_Paradox = radio("RadioButton_Paradox", QStringLiteral("Paradox文件 (*.db)"));
        RadioButton_Access = radio("RadioButton_Access", QStringLiteral("Access文件  (*.mdb)"));
        RadioButton_Dbase->setChecked(true);
        layout->addWidget(group);
        layout->addStretch();
    }
    {  // 2 Filename
        QWidget *p = page(Notebook_wizard, "Filename");
        auto *layout = new QVBoxLayout(p);
        layout->addWidget(new QLabel(QStringLiteral("请选择数据源文件:"), p));
        auto *row = new QHBoxLayout;
        dxEdit_FileName = new QLineEdit(p);
        dxEdit_FileName->setObjectName(QStringLiteral("dxEdit_FileName"));
        dxEdit_FileName->setMaxLength(255);
        Button_browse = new QPushButton(QStringLiteral("..."), p);
        Button_browse->setObjectName(QStringLiteral("Button_browse"));
        Button_browse->setAutoDefault(false);
        Button_browse->setFixedWidth(30);
        row->addWidget(dxEdit_FileName);
        row->addWidget(Button_browse);
        layout->addLayout(row);
        Label_password = new QLabel(QStringLiteral("Access密码:"), p);
        Label_password->setObjectName(QStringLiteral("Label_password"));
        dxEdit_Password = new QLineEdit(p);
        dxEdit_Password->setObjectName(QStringLiteral("dxEdit_Password"));
        dxEdit_Password->setEchoMode(QLineEdit::Password);
        layout->addWidget(Label_password);
        layout->addWidget(dxEdit_Password);
        // For tables that do not name the code page of their texts.
        Label_codepage = new QLabel(QStringLiteral("文本字符集(文件未注明时):"), p);
        Label_codepage->setObjectName(QStringLiteral("Label_codepage"));
        ComboBox_codepage = new QComboBox(p);
        ComboBox_codepage->setObjectName(QStringLiteral("ComboBox_codepage"));
        // Each item stores its CodePage as int data, which readFilePage converts back. Gbk, the
        // first item, is the default.
        for (auto cp : {tablefile::CodePage::Gbk, tablefile::CodePage::Big5, tablefile::CodePage::Utf8,
                        tablefile::CodePage::Windows1252})
            ComboBox_codepage->addItem(tablefile::codePageName(cp), int(cp));
        layout->addWidget(Label_codepage);
        layout->addWidget(ComboBox_codepage);
        layout->addStretch();
    }
    // The two sheet-list pages sit between Filename and FieldMap in the stack. back() never shows
    // them, because its table goes straight from FieldMap to Filename.
    ListBox_ExcelSheet = sheetList(page(Notebook_wizard, "ExcelSheetList"), "ListBox_ExcelSheet",
                                   QStringLiteral("请选择Excel工作表:"));
    ListBox_AccessSheet = sheetList(page(Notebook_wizard, "AccessSheetList"), "ListBox_AccessSheet",
                                    QStringLiteral("请选择Access工作表:"));
    {  // 3 FieldMap
        QWidget *p = page(Notebook_wizard, "FieldMap");
        auto *layout = new QVBoxLayout(p);
        auto *band = new QLabel(QStringLiteral("请选择匹配的数据字段"), p);
        band->setAlignment(Qt::AlignCenter);
        band->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(band);
        dxDBGrid_map = new DataGrid(p);
        dxDBGrid_map->setObjectName(QStringLiteral("dxDBGrid_map"));
        dxDBGrid_map->setEditable(true);
        layout->addWidget(dxDBGrid_map);
    }
    {  // 4 Preview
        QWidget *p = page(Notebook_wizard, "Preview");
        auto *layout = new QVBoxLayout(p);
        dxDBGrid_preview = new DataGrid(p);
        dxDBGrid_preview->setObjectName(QStringLiteral("dxDBGrid_preview"));
        layout->addWidget(dxDBGrid_preview);
    }
    {  // 5 Import
        QWidget *p = page(Notebook_wizard, "Import");
        auto *layout = new QVBoxLayout(p);
        layout->addStretch();
        Label_Import = new QLabel(QStringLiteral("正在预处理数据，请稍候..."), p);
        Label_Import->setObjectName(QStringLiteral("Label_Import"));
        Gauge_import = new QProgressBar(p);
        Gauge_import->setObjectName(QStringLiteral("Gauge_import"));
        Gauge_import->setValue(0);
        layout->addWidget(Label_Import);
        layout->addWidget(Gauge_import);
        layout->addStretch();
    }
    {  // 6 Brow
        QWidget *p = page(Notebook_wizard, "Brow");
        auto *layout = new QVBoxLayout(p);
        auto *group = new QGroupBox(QStringLiteral("浏览数据"), p);
        auto *g = new QVBoxLayout(group);
        dxDBGrid_data = new DataGrid(group);
        dxDBGrid_data->setObjectName(QStringLiteral("dxDBGrid_data"));
        g->addWidget(dxDBGrid_data);
        layout->addWidget(group);
    }
    right->addWidget(Notebook_wizard, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    Button_back = new QPushButton(QStringLiteral("上一步(&B)"), this);
    Button_back->setObjectName(QStringLiteral("Button_back"));
    Button_next = new QPushButton(QStringLiteral("下一步(&N)"), this);
    Button_next->setObjectName(QStringLiteral("Button_next"));
    for (QPushButton *b : {Button_cancel, Button_back, Button_next}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Button_back->setEnabled(false);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    // next() runs inside guardedSlot; the import step clears m_busy and rethrows its exceptions to
    // it.
    connect(Button_next, &QPushButton::clicked, this, guardedSlot([this] { next(); }));
    connect(Button_back, &QPushButton::clicked, this, &Tw_import_wizard::back);
    connect(Button_cancel, &QPushButton::clicked, this, &Tw_import_wizard::cancel);
    connect(Button_browse, &QPushButton::clicked, this, &Tw_import_wizard::browse);
    // Both lists share one handler. The row is taken from the clicked item, and that sheet is
    // opened in the wizard.
    for (QListWidget *list : {ListBox_ExcelSheet, ListBox_AccessSheet})
        connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *item) {
            sheetClicked(list, list->row(item));
        });

    showPage("Format");
    showStep();
    setFixedSize(620, 420);
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

Tw_import_wizard::~Tw_import_wizard() = default;

// Looks the page up by object name among the stack's direct children. An unknown name leaves the
// current page showing.
void Tw_import_wizard::showPage(const char *name)
{
    if (auto *p = Notebook_wizard->findChild<QWidget *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        Notebook_wizard->setCurrentWidget(p);
}

// Tells step 3 whether it is coming from the Filename page or from a sheet list.
QString Tw_import_wizard::pageName() const
{
    return Notebook_wizard->currentWidget()->objectName();
}

void Tw_import_wizard::showStep()
{
    Label_step->setText(QStringLiteral("第") + QString::number(m_step) + QStringLiteral("步"));
}

// Copies file name, Access password and code page into the wizard. The code page is read even when
// its combo box is hidden, so it keeps the last choice.
void Tw_import_wizard::readFilePage()
{
    m_wizard.fileName = dxEdit_FileName->text();
    m_wizard.accessPassword = dxEdit_Password->text();
    m_wizard.codePage = tablefile::CodePage(ComboBox_codepage->currentData().toInt());
}

// Handles Next: on step 6 it finishes, otherwise the switch prepares step m_step + 1. Cases that
// return early leave m_step and the step label unchanged, so the user stays on the same page.
void Tw_import_wizard::next()
{
    if (m_busy)
        return;
    Button_next->setText(NextCaption);
    Button_back->setEnabled(true);
    // On the last step the Next button reads 完成. The dialog closes only if finish() succeeds;
    // otherwise it stays on step 6.
    if (m_step == 6) {
        if (m_wizard.finish()) {
            m_closeAllowed = true;
            accept();
        }
        return;
    }
    switch (m_step + 1) {
    case 2: {
        // The first checked of Excel, Paradox and Access wins, and Dbase is the fallback when none
        // of them is checked.
        m_wizard.format = RadioButton_Excel->isChecked()     ? SourceFormat::Excel
                          : RadioButton_Paradox->isChecked() ? SourceFormat::Paradox
                          : RadioButton_Access->isChecked()  ? SourceFormat::Access
                                                             : SourceFormat::Dbase;
        // The password is shown only for Access, and the code-page choice only for Dbase and
        // Paradox files.
        const bool access = m_wizard.format == SourceFormat::Access;
        Label_password->setVisible(access);
        dxEdit_Password->setVisible(access);
        const bool codePage = m_wizard.format == SourceFormat::Dbase || m_wizard.format == SourceFormat::Paradox;
        Label_codepage->setVisible(codePage);
        ComboBox_codepage->setVisible(codePage);
        showPage("Filename");
        m_step = 2;
        break;
    }
    case 3: {
        // For Excel and Access, step 3 is reached twice. From Filename it lists the sheets and
        // stops on a sheet page; from that page, where the chosen sheet is already open, it builds
        // the mapping. For example, Excel goes Filename, then ExcelSheetList with m_step still 2,
        // then FieldMap with m_step 3.
        const bool sheets = m_wizard.format == SourceFormat::Excel || m_wizard.format == SourceFormat::Access;
        if (sheets && pageName() != QLatin1String("Filename")) {
            m_wizard.buildMapping();
        } else if (sheets) {
            QListWidget *list = m_wizard.format == SourceFormat::Excel ? ListBox_ExcelSheet : ListBox_AccessSheet;
            // Clearing the selection and then the list drops the previous sheet choice. Next stays
            // disabled until sheetClicked opens a sheet.
            list->clearSelection();
            readFilePage();
            bool ok = false;
            // ok starts false, so it stays false unless checkFile returns true; a failed check
            // keeps the user on Filename with the focus on the file name.
            deliverShowingErrors([&] { return ok = m_wizard.checkFile(); });
            if (!ok) {
                dxEdit_FileName->setFocus();
                return;
            }
            list->clear();
            list->addItems(m_wizard.sheetNames());
            showPage(m_wizard.format == SourceFormat::Excel ? "ExcelSheetList" : "AccessSheetList");
            Button_next->setEnabled(false);
            return;
        } else {
            // Dbase and Paradox have no sheet step, so the file is checked and the mapping built
            // straight away.
            readFilePage();
            if (!m_wizard.checkFile()) {
                dxEdit_FileName->setFocus();
                return;
            }
            m_wizard.buildMapping();
        }
        QStringList choices;
        // The pick list offers the column-0 value of each record in the source field list.
        for (int r = 0; r < m_wizard.sourceFieldList().recordCount(); ++r)
            choices << m_wizard.sourceFieldList().value(r, 0).toString();
        // The grid is detached while its columns are replaced, then bound to the mapping model
        // again.
        dxDBGrid_map->setDataSource(nullptr);
        // All five columns fit the page: 源数据字段, the one to edit, must not lie beyond its edge.
        dxDBGrid_map->setColumns({
            {.fieldName = QStringLiteral("row_no"), .caption = QStringLiteral("序号"), .width = 36, .readOnly = true},
            {.fieldName = QStringLiteral("key_flag"), .caption = QStringLiteral("关键字段"), .width = 56, .readOnly = true,
             .editor = GridColumn::Editor::CheckBox, .checkedValue = 1, .uncheckedValue = QVariant()},
            {.fieldName = QStringLiteral("dest_fieldname"), .caption = QStringLiteral("目的数据字段名"), .width = 96, .readOnly = true},
            {.fieldName = QStringLiteral("dest_displaylabel"), .caption = QStringLiteral("目的数据显示名"), .width = 96, .readOnly = true},
            {.fieldName = QStringLiteral("source_fieldname"), .caption = QStringLiteral("源数据字段"), .width = 120,
             .editor = GridColumn::Editor::PickList, .pickList = choices},
        });
        dxDBGrid_map->setDataSource(&m_wizard.mapping());
        showPage("FieldMap");
        m_step = 3;
        break;
    }
    case 4:
        // If buildPreview fails, the wizard stays on step 3.
        if (!m_wizard.buildPreview())
            return;
        dxDBGrid_preview->setDataSource(nullptr);
        dxDBGrid_preview->setColumns(resultColumns(m_wizard));
        dxDBGrid_preview->setDataSource(&m_wizard.preview());
        showPage("Preview");
        m_step = 4;
        break;
    // Step 5 only shows the import page; the import itself starts on the next click.
    case 5:
        showPage("Import");
        m_step = 5;
        break;
    case 6: {
        // The result grid follows the rows only once they are all in.
        dxDBGrid_data->setDataSource(nullptr);
        // While m_busy is set, next, back, cancel and closing do nothing. The catch clears it
        // before rethrowing, so a failed import leaves the wizard usable on step 5.
        m_busy = true;
        // The gauge lives only for the runImport call, which reports its progress through it.
        ImportGauge gauge(this, Label_Import, Gauge_import);
        try {
            m_wizard.runImport(&gauge);
        } catch (...) {
            m_busy = false;
            throw;
        }
        m_busy = false;
        dxDBGrid_data->setColumns(resultColumns(m_wizard));
        dxDBGrid_data->setDataSource(&m_wizard.result());
        m_step = 6;
        // There is no going back from the result page. Next becomes 完成, which the step-6 branch
        // above handles.
        Button_back->setEnabled(false);
        Button_next->setText(QStringLiteral("完成"));
        showPage("Brow");
        break;
    }
    }
    showStep();
}

// Steps down one, never below 1, and shows that step's page from the table. It re-enables Next,
// which a sheet page may have disabled. For example, from step 3 it shows Filename, skipping the
// sheet list.
void Tw_import_wizard::back()
{
    if (m_busy)
        return;
    m_step = qMax(1, m_step - 1);
    static const char *pages[] = {"Format", "Filename", "FieldMap", "Preview", "Import", "Brow"};
    showPage(pages[m_step - 1]);
    Button_back->setEnabled(m_step > 1);
    Button_next->setEnabled(true);
    showStep();
}

// A negative row means there is no item. Next is enabled only if openSheet returns without
// throwing, since a throw skips the line after it.
void Tw_import_wizard::sheetClicked(QListWidget *list, int row)
{
    if (row < 0)
        return;
    const QString name = list->item(row)->text();
    guarded([&] {
        m_wizard.openSheet(name);
        Button_next->setEnabled(true);
    });
}

// An empty result leaves the name already in the box unchanged.
void Tw_import_wizard::browse()
{
    const QString chosen = ui().getOpenFileName(QString(), dxEdit_FileName->text(), m_wizard.fileFilter());
    if (!chosen.isEmpty())
        dxEdit_FileName->setText(chosen);
}

// Cancel closes without asking, bypassing this class's reject(); Escape and the window's close
// button go through reject() and may ask first.
void Tw_import_wizard::cancel()
{
    if (m_busy)
        return;
    m_closeAllowed = true;
    QDialog::reject();
}

// Closing is refused during the import. Otherwise it is allowed once cancel or finish has set
// m_closeAllowed, or when the user confirms the question.
bool Tw_import_wizard::confirmClose()
{
    if (m_busy)
        return false;
    return m_closeAllowed || ask(QStringLiteral("确信终止数据导入向导吗?"));
}

// Overrides QDialog::reject, which Escape and the window's close button call, so both go through
// the close confirmation.
void Tw_import_wizard::reject()
{
    if (confirmClose())
        QDialog::reject();
}
