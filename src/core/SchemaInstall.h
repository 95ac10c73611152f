#pragma once

// Runs a schema's scripts and data files on an open connection: how the installed
// databases (console database, template, demo account) are made, and how tests make
// their fixtures.

#include "core/Schema.h"

namespace schema {

// Creates every table, index and view: SQLite as one batch of the SQLite script,
// PostgreSQL one workbook script after the other in name order.
void createTables(db::Connection &connection, const Schema &schema);

// Inserts the rows with parameters, each value typed by its column in the schema. Runs
// in one transaction unless the connection is already in one; a failing row throws
// Error with the row's line and the engine's text, and nothing is kept.
void insertRows(db::Connection &connection, const Schema &schema, const std::vector<DataRow> &rows);

}  // namespace schema
