#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

// One column of a data grid as a window designs it. Windows list their columns with
// designated initializers, in display order, e.g.
//   grid->setColumns({
//       {.fieldName = "user_code", .caption = "编号", .width = 80},
//       {.fieldName = "user_password", .caption = "口令", .editor = GridColumn::Editor::Password},
//       {.fieldName = "l_sort", .caption = "是否排序", .editor = GridColumn::Editor::CheckBox},
//   });
struct GridColumn {
    enum class Editor {
        Text,      // the value as text; edited in a line edit
        Password,  // shown as one "*" per character
        CheckBox,  // a check box; see checkedValue
        PickList,  // edited with a drop-down of pickList
    };
    enum class Summary { None, Sum, Min, Max, Count, Avg };

    QString fieldName = {};
    QString caption = {};
    int width = 80;
    bool readOnly = false;
    Editor editor = Editor::Text;
    bool visible = true;
    // Alignment of the cells; none means right for numbers and left otherwise.
    Qt::Alignment alignment = {};
    Qt::Alignment headerAlignment = Qt::AlignLeft;
    QStringList pickList = {};
    // The values a check box writes; invalid means true/false for boolean fields and
    // 1/0 for all others.
    QVariant checkedValue = {};
    QVariant uncheckedValue = {};
    // The column's own name; only needed where a column has no field.
    QString name = {};
    // How the column shows date-times (QLocale::toString form); empty: the grid's own.
    QString dateTimeFormat = {};
    // Footer summary of the column (shown once the grid has a footer).
    Summary footerSummary = Summary::None;

    // What layout files know the column by: the field name, else the name, else the caption.
    QString id() const
    {
        if (!fieldName.isEmpty())
            return fieldName;
        return name.isEmpty() ? caption : name;
    }
};
