#pragma once

#include "core/Schema.h"

#include <QString>
#include <vector>

// Account files of the previous edition 5.0, made for trying and measuring the upgrade:
// the sample installed as database/sample50.mdb, the test fixtures and the benchmark.
namespace upgrade {

// The rows of data/sample50-data.sql.
const std::vector<schema::DataRow> &sample50Data();

// Business records made up after the sample's own: spread over the eleven business
// tables, naming a few dozen models (some with texts longer than the model table
// holds), the sample's clients and suppliers, and every kind of invoice number.
std::vector<schema::DataRow> generatedRecords(int count);

// A new 5.0 file at path (keyed with password): every table of the 5.0 schema, filled
// with rows. Throws Error when the file exists or a row does not fit.
void makeEdition50File(const QString &path, const QString &password, const std::vector<schema::DataRow> &rows);

}  // namespace upgrade
