#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What a data grid keeps of its look from one run to the next: the columns in display
// order with width, visibility and alignments, the sort mark and the view options.
// Stored as one section of a layout file; the keys are written by toEntries().
struct GridLayout {
    struct Column {
        QString id;  // GridColumn::id()
        int width = 0;
        bool visible = true;
        Qt::Alignment alignment = Qt::AlignLeft;        // cells
        Qt::Alignment headerAlignment = Qt::AlignLeft;  // caption
        friend bool operator==(const Column &, const Column &) = default;
    };

    std::vector<Column> columns;  // in display order
    // The columns the grid is sorted by (caption clicks, Shift+click, the header menu):
    // id and whether descending, first key first. Empty: no sort mark.
    std::vector<std::pair<QString, bool>> sortColumns;
    bool groupPanel = false;
    bool columnFilter = false;
    bool footer = false;
    bool incrementalSearch = false;
    bool recordIndicator = false;
    bool multiSort = false;
    bool loadAll = false;
    QStringList groupColumns;                           // ids, in grouping order
    std::vector<std::pair<QString, int>> footerSummaries;  // id, GridColumn::Summary
    std::vector<std::pair<QString, int>> groupSummaries;   // id, GridColumn::Summary, where set apart
    // The per-column value filter: id, the text the column's cells must show.
    std::vector<std::pair<QString, QString>> valueFilters;
    // Column locking: the bands of columns (ids, left to right) and whether the first
    // band is fixed to the left edge and the last to the right. No bands: none locked.
    std::vector<QStringList> bands;
    bool fixedLeft = false;
    bool fixedRight = false;

    friend bool operator==(const GridLayout &, const GridLayout &) = default;

    // The keys and values of the layout's section, in the order they are written.
    std::vector<std::pair<QString, QString>> toEntries() const;
    // Reads a section through read(key), which gives an empty text for a missing key.
    // Nothing when the section holds no layout; damaged column entries are skipped.
    static std::optional<GridLayout> fromEntries(const std::function<QString(const QString &key)> &read);
};
