/*
 * Reads the JSON file that stands in for the account initialization wizard's answers.
 * parseInitInput maps known keys onto AccountInitInput. The first value of a wrong type, or any
 * unknown key, shows a message and rejects the whole file with nullopt. Keys that are absent keep
 * AccountInitInput's defaults.
 */
#include "admin/InitInputFile.h"

#include "platform/UiServices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<AccountInitInput> readInitInputFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("无法读取初始化文件 %1!\r%2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // a few kilobytes say all the wizard asks; more is not such a file
    const QByteArray content = file.read(1 << 20);
    return parseInitInput(content);
}

std::optional<AccountInitInput> parseInitInput(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A top-level array or scalar is rejected just like invalid JSON.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        showMessage(QStringLiteral("初始化文件不是 JSON 对象!\r") + error.errorString());
        return std::nullopt;
    }
    AccountInitInput in;
    bool repeatGiven = false;
    const QJsonObject object = document.object();
    const struct {
        const char *key;
        QString *value;
    } texts[] = {
        {"id", &in.id},           {"name", &in.name},         {"shortName", &in.shortName},
        {"address", &in.address}, {"telephone", &in.telephone}, {"fax", &in.fax},
        {"postCode", &in.postCode}, {"bankName", &in.bankName}, {"bankNo", &in.bankNo},
        {"userName", &in.userName}, {"password", &in.password}, {"passwordRepeat", &in.password1},
        {"fullName", &in.fullName}, {"storage", &in.storage},   {"area", &in.area},
    };
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        bool known = false;
        // Each key is looked up in the text table; a match assigns the value and marks the key as
        // known.
        for (const auto &text : texts) {
            if (key != QLatin1String(text.key))
                continue;
            known = true;
            if (!value.isString()) {
                showMessage(QStringLiteral("初始化文件中 %1 须是文字!").arg(key));
                return std::nullopt;
            }
            *text.value = value.toString().trimmed();
            repeatGiven = repeatGiven || key == QLatin1String("passwordRepeat");
        }
        if (known)
            continue;
        if (key == QLatin1String("firstDay") || key == QLatin1String("lastDay")) {
            // Whole numbers only: 3.0 is taken as 3, while 3.5 converts to a different int and is
            // rejected.
            if (!value.isDouble() || value.toDouble() != double(value.toInt())) {
                showMessage(QStringLiteral("初始化文件中 %1 须是整数!").arg(key));
                return std::nullopt;
            }
            (key == QLatin1String("firstDay") ? in.firstDay : in.lastDay) = value.toInt();
        } else if (key == QLatin1String("acrossYears")) {
            if (!value.isBool()) {
                showMessage(QStringLiteral("初始化文件中 acrossYears 须是 true 或 false!"));
                return std::nullopt;
            }
            in.acrossYears = value.toBool();
        } else {
            showMessage(QStringLiteral("初始化文件中有未知的项: ") + key);
            return std::nullopt;
        }
    }
    // Without passwordRepeat the repeat field copies password, so the two always match.
    if (!repeatGiven)
        in.password1 = in.password;
    return in;
}
