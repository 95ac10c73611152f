/*
 * Maps a tool bar button's object name to a command icon through a fixed table. Each entry pairs a
 * theme icon name with a standard style pixmap, and both are handed to commandIcon together. A
 * name missing from the table gives an empty icon.
 */
#include "core/ui/ToolButtonIcons.h"

#include "platform/ui/CommandIcon.h"

#include <map>
#include <string>
#include <utility>

QIcon toolButtonIcon(const char *name)
{
    // The table is built once, on the first call, because it is a function-local static. Lookup is
    // exact and case-sensitive, so a name that differs in case or prefix gets no icon.
    static const std::map<std::string, std::pair<const char *, QStyle::StandardPixmap>> icons = {
        {"dxBarLargeButton_New", {"document-new", QStyle::SP_FileIcon}},
        {"dxBarLargeButton_Modify", {"document-properties", QStyle::SP_FileDialogDetailedView}},
        {"dxBarLargeButton_Filter", {"edit-delete", QStyle::SP_TrashIcon}},
        {"dxBarLargeButton_Add", {"document-open", QStyle::SP_DialogOpenButton}},
        {"dxBarLargeButton_Connect", {"network-transmit-receive", QStyle::SP_DialogApplyButton}},
        {"dxBarLargeButton_Backup", {"document-save", QStyle::SP_DialogSaveButton}},
        {"dxBarLargeButton_Zip", {"package-x-generic", QStyle::SP_DriveHDIcon}},
        {"dxBarLargeButton_Init", {"document-edit", QStyle::SP_FileDialogNewFolder}},
        {"dxBarLargeButton_Clear", {"edit-clear", QStyle::SP_DialogResetButton}},
        {"dxBarLargeButton_Import", {"go-down", QStyle::SP_ArrowDown}},
        {"dxBarLargeButton_Update", {"go-up", QStyle::SP_ArrowUp}},
        {"dxBarLargeButton_Exit", {"application-exit", QStyle::SP_DialogCloseButton}},
    };
    // name must be a non-null, NUL-terminated string, because it is turned into a std::string for
    // the lookup.
    const auto it = icons.find(name);
    // An unknown name gives a null QIcon, which a caller can test with isNull().
    return it == icons.end() ? QIcon() : commandIcon(it->second.first, it->second.second);
}
