#pragma once

#include "platform/RecordSet.h"
#include "platform/TableExport.h"

// Reading the rows a lazy record set has not read yet, for the commands that need them
// all (exports, prints, select all), with progress and a way to stop.
namespace RowReading {

// Rows read per step between two progress calls.
constexpr int kChunk = 2000;

// Reads the rest of the rows a chunk at a time, calling progress(rows read, -1) before
// each chunk; false when progress returns false (the rows read so far stay read).
// Errors of the source pass on as thrown.
bool readAll(db::RecordSet &records, const tableexport::Progress &progress);

}  // namespace RowReading
