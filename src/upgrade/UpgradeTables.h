#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The tables an edition 5.0 account is upgraded by, in the order they are refilled, and
// the value every destination column receives.
namespace upgrade {

// How a destination column gets its value.
enum class Source {
    Text,          // the source column read as text (NULL: empty text)
    OptionalText,  // the same, the empty text when the source table lacks the column
    Integer,       // read as a 32-bit integer (NULL: 0)
    Currency,      // read as fixed point with four decimals (NULL: 0)
    DateTime,      // read as date and time (NULL: 1899-12-30 00:00)
    EmptyText,     // the constant empty text
    Zero,          // the integer constant 0
    One,           // the integer constant 1
    EarliestDate,  // 1900-01-01 00:00
    ModelNumber,   // the model number resolved from the four model texts
    NumberText,    // read as currency, written as its whole-number text
    InvoiceNumber, // m_fph of m_mxk: a number text, or a lettered number for the marks
    InvoiceKind,   // m_kpxz of m_mxk: kept, or taken from the invoice number's mark
    QueryNumber,   // m_no of info_moto_all, from the source's info_query_model_def
    QuerySeries,   // m_series of info_moto_all, from the same row
};

struct ColumnRule {
    QString column;        // destination column
    Source source;
    QString sourceColumn;  // read from this source column (same name unless renamed)
};

enum class Stage { Codes, SystemInfo, Business };

struct TableRule {
    QString table;
    Stage stage;
    QString select;  // the statement that reads the source table
    std::vector<ColumnRule> columns;
    bool resolvesModel = false;  // y_spid from y_factory, y_xhgg, y_wzdm, y_wzmc
};

// The 31 tables in order.
const std::vector<TableRule> &tableRules();

// The stage text shown while the stage's tables are copied.
QString stageText(Stage stage);

}  // namespace upgrade
