#pragma once

#include "platform/RecordSet.h"

#include <QString>
#include <vector>

// The record filter of 数据集过滤: conditions (logic, field, operator, value) evaluated
// for one record strictly from the first to the last, without precedence between AND
// and OR: A AND B OR C is (A and B) or C, A OR B AND C is (A or B) and C. The first
// condition's logic always counts as AND.
//
// The typed value is converted by the field's kind: texts stay texts; integers to an
// integer; float, currency and BCD to a currency number; dates and date-times to a date
// (the date part only); times to a time; booleans from true/false/1/0. A value that
// does not convert throws Error. Texts compare by their GBK bytes (case-sensitively).
// LIKE, on text fields only, is true when the record's (non-empty) text occurs inside
// the typed value. A NULL field value satisfies no condition.
struct FilterCondition {
    QString logic;      // "AND", "OR", or empty (AND)
    QString fieldName;
    QString op;         // "=", "<>", ">", ">=", "<", "<=", "LIKE"
    QString value;      // as typed
};

class RecordFilter {
public:
    explicit RecordFilter(std::vector<FilterCondition> conditions) : m_conditions(std::move(conditions)) {}

    // Throws Error when a condition's field is missing or its value does not convert.
    bool accepts(const std::vector<db::Field> &fields, const std::vector<QVariant> &record) const;
    bool accepts(const db::RecordSet &records, int row) const;

    // The typed text as a value of the kind; throws Error when it does not convert.
    static QVariant convert(const QString &text, db::FieldKind kind);

    // A WHERE over the fields that the engine can apply before the filter (see
    // db::DataSet::setPrefilter), with its values as parameters named "console_filter_N":
    // the conditions that every accepted record meets, of those the engine decides no
    // more strictly than accepts(). Empty when there are none, or when a condition would
    // fail (accepts() then reports it on the first record).
    struct EngineCondition {
        QString where;
        db::Params params;
    };
    EngineCondition engineCondition(const std::vector<db::Field> &fields, const db::Connection &connection) const;

private:
    std::vector<FilterCondition> m_conditions;
};

// Filters a data set: re-reads it keeping only the records the conditions accept. When
// the read or a condition fails, shows "过滤条件设置有错误!" with the error and reads
// all records again. Returns false in that case.
bool applyRecordFilter(db::DataSet &dataSet, const std::vector<FilterCondition> &conditions);
