#pragma once

#include <QString>

// Compacts and repairs an Access database file. Under the same password the file is
// compacted in place (one atomic step of the engine), so that it keeps its identity,
// owner, group and mode, and another program holding it open goes on with it; while
// another connection writes to it the compaction fails ("database is locked") and the
// file is unchanged. Under another password its live content is copied into a fresh file
// beside it, which takes the old one's owner, group and mode and is renamed over it;
// the copy is removed on every failure. Returns true, or throws Error with one of the
// messages the callers show as they stand:
//   "MS Access数据库:" CR path CR "不存在!"
//   "本函数不支持建立其他格式的MS Access数据库!"
//   "无法修复和压缩MS Access " version " 数据库:" CR path CR the engine's text
//   "无法复制文件!" CR path CR the system's text
bool compactAccessFile(const QString &path, const QString &sourcePassword,
                       const QString &destinationPassword, const QString &version);
