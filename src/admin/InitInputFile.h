#pragma once

#include "accounts/AccountInit.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The initialisation wizard's fields from a small JSON object (console-admin init --from):
//   {"id": "00000001", "name": "...", "shortName": "...", "address": "...", "telephone": "",
//    "fax": "", "postCode": "", "bankName": "", "bankNo": "", "userName": "ADMIN",
//    "password": "...", "passwordRepeat": "...", "fullName": "...", "storage": "整车库",
//    "area": "...", "firstDay": 1, "lastDay": 31, "acrossYears": true}
// Missing keys keep the wizard's defaults ("passwordRepeat" defaults to "password");
// texts are trimmed as the wizard trims its boxes. An unreadable file, a key the wizard
// does not know or a value of the wrong kind is shown and gives nullopt.
std::optional<AccountInitInput> readInitInputFile(const QString &path);
std::optional<AccountInitInput> parseInitInput(const QByteArray &json);
