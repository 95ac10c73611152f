#pragma once

// The program speaks Chinese whatever the machine's locale says: the users read Chinese,
// but a desktop, a service or a terminal may start it with LANG unset, C or English.

// Makes the process's locale zh_CN.UTF-8. Call first in main(), before the application
// object is made: Qt reads the locale once then (its own dates, sizes and number forms in
// file dialogs), and the C library's texts (system errors, the PostgreSQL client's
// messages) follow it. Where the C library has no zh_CN.UTF-8 locale, its characters are
// C.UTF-8 and its texts stay as they are.
void useChineseLocale();

// After the application object is made: Chinese as the default QLocale, and Qt's own
// texts (standard buttons, file and printer dialogs) in Chinese from Qt's translations,
// with the few those lack.
void installChineseTexts();
