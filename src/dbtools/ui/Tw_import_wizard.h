#pragma once

#include "dbtools/ImportWizard.h"

#include <QDialog>

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The import wizard: six steps from the choice of a foreign file to the browsed result.
// The caller gives the destination and the key fields (wizard()), shows it modally and,
// after OK, reads wizard().result(). The work is ImportWizard's.
class Tw_import_wizard : public QDialog {
    Q_OBJECT
public:
    explicit Tw_import_wizard(QWidget *parent = nullptr);
    ~Tw_import_wizard() override;

    dbtools::ImportWizard &wizard() { return m_wizard; }
    int step() const { return m_step; }

    QLabel *Label_step;
    QStackedWidget *Notebook_wizard;
    QPushButton *Button_cancel;
    QPushButton *Button_back;
    QPushButton *Button_next;
    // Format
    QRadioButton *RadioButton_Dbase;
    QRadioButton *RadioButton_Excel;
    QRadioButton *RadioButton_Paradox;
    QRadioButton *RadioButton_Access;
    // Filename
    QLineEdit *dxEdit_FileName;
    QPushButton *Button_browse;
    QLabel *Label_password;
    QLineEdit *dxEdit_Password;
    QLabel *Label_codepage;
    QComboBox *ComboBox_codepage;
    // ExcelSheetList, AccessSheetList
    QListWidget *ListBox_ExcelSheet;
    QListWidget *ListBox_AccessSheet;
    // FieldMap, Preview, Import, Brow
    DataGrid *dxDBGrid_map;
    DataGrid *dxDBGrid_preview;
    QLabel *Label_Import;
    QProgressBar *Gauge_import;
    DataGrid *dxDBGrid_data;

public slots:
    // Esc and the window's close button (through QDialog's close handling) ask first.
    void reject() override;

private:
    void next();
    void back();
    void cancel();
    void browse();
    void showPage(const char *name);
    QString pageName() const;
    void showStep();
    void sheetClicked(QListWidget *list, int row);
    void readFilePage();
    bool confirmClose();

    dbtools::ImportWizard m_wizard;
    int m_step = 1;
    bool m_closeAllowed = false;
    bool m_busy = false;
};
