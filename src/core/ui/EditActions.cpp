/*
 * Carries out an edit command on the given control, choosing the Qt editing calls by the control's
 * type. Line edits, the inner line edits of spin boxes and editable combo boxes share one handler.
 * QTextEdit and QPlainTextEdit share a template, since their editing calls have the same names.
 * Item views only select all or copy their selection as text. A null target, a combo box without a
 * line edit and any other widget give false.
 */
#include "core/ui/EditActions.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

namespace {

void onLineEdit(EditAction action, QLineEdit *edit)
{
    const bool readOnly = edit->isReadOnly();
    switch (action) {
    case EditAction::Redo: if (!readOnly) edit->redo(); break;
    case EditAction::Undo: if (!readOnly) edit->undo(); break;
    case EditAction::Cut: if (!readOnly) edit->cut(); break;
    case EditAction::Copy: edit->copy(); break;
    case EditAction::Paste: if (!readOnly) edit->paste(); break;
    // Only with a selection, since del() without one would remove the character after the cursor.
    case EditAction::Delete: if (!readOnly && edit->hasSelectedText()) edit->del(); break;
    case EditAction::SelectAll: edit->selectAll(); break;
    }
}

template <typename TextEdit>
void onTextEdit(EditAction action, TextEdit *edit)
{
    const bool readOnly = edit->isReadOnly();
    switch (action) {
    case EditAction::Redo: if (!readOnly) edit->redo(); break;
    case EditAction::Undo: if (!readOnly) edit->undo(); break;
    case EditAction::Cut: if (!readOnly) edit->cut(); break;
    case EditAction::Copy: edit->copy(); break;
    case EditAction::Paste: if (!readOnly) edit->paste(); break;
    // Removes the selection only; with none, nothing changes.
    case EditAction::Delete:
        if (!readOnly) {
            QTextCursor cursor = edit->textCursor();
            cursor.removeSelectedText();
            edit->setTextCursor(cursor);
        }
        break;
    case EditAction::SelectAll: edit->selectAll(); break;
    }
}

void onItemView(EditAction action, QAbstractItemView *view)
{
    if (action == EditAction::SelectAll) {
        view->selectAll();
        return;
    }
    // Copying needs a selection model; views ignore every command other than Select All and Copy.
    if (action != EditAction::Copy || !view->selectionModel())
        return;
    auto *table = qobject_cast<QTableView *>(view);
    // row -> (display position -> text)
    QMap<int, QMap<int, QString>> cells;
    // Hidden table columns are left out, and the rest are keyed by their on-screen position, so
    // the text follows the column order shown. Example: if column 3 was dragged in front of column
    // 0, a row gives "text of 3\ttext of 0".
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
        int position = index.column();
        if (table) {
            if (table->isColumnHidden(index.column()))
                continue;
            position = table->horizontalHeader()->visualIndex(index.column());
        }
        cells[index.row()][position] = index.data(Qt::DisplayRole).toString();
    }
    QStringList lines;
    // QMap keeps rows and positions ascending. Each line holds only its row's selected cells, so
    // an uneven selection gives lines of different lengths with no empty fields.
    for (const auto &row : cells)
        lines.append(QStringList(row.values()).join(QLatin1Char('\t')));
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace

bool applyEditAction(EditAction action, QWidget *target)
{
    if (!target)
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(target))
        onLineEdit(action, line);
    else if (auto *text = qobject_cast<QTextEdit *>(target))
        onTextEdit(action, text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        onTextEdit(action, plain);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(target)) {
        // A spin box is edited through the first inner line edit found.
        if (auto *inner = spin->findChild<QLineEdit *>())
            onLineEdit(action, inner);
    } else if (auto *combo = qobject_cast<QComboBox *>(target)) {
        // A combo box that cannot be edited has no line edit and counts as a control that ignores
        // the command.
        if (!combo->lineEdit())
            return false;
        onLineEdit(action, combo->lineEdit());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(target))
        onItemView(action, view);
    else
        return false;
    return true;
}
