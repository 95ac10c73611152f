#pragma once

#include <QString>

// Compacts and repairs an Access database file in place: its live content is copied
// into a fresh temporary file under the destination password (version "97" or "2000"),
// which then replaces the original. Returns true, or throws Error with one of the
// messages the callers show as they stand:
//   "MS Access数据库:" CR path CR "不存在!"
//   "本函数不支持建立其他格式的MS Access数据库!"
//   "无法修复和压缩MS Access " version " 数据库:" CR path   (also when a connection of this
//                                                       program still has the file open)
//   "无法复制文件!"  "无法删除临时文件!"
// The original is replaced in one step (a sibling copy renamed over it), so it is
// untouched unless the copy succeeds.
bool compactAccessFile(const QString &path, const QString &sourcePassword,
                       const QString &destinationPassword, const QString &version);
