#pragma once
// Whole-file operations of the CSV data set: safe replacement of a file, folder creation and the
// rotation of backup copies. No Qt.
#include <cstdint>
#include <functional>

#include "csv/CsvDataText.h"

// Writes a file through `write` into a new temporary file in the target's folder and renames it
// over the target only when everything was written and synced; on any failure the target is
// untouched, the temporary file removed, and the error passes on. When the temporary file cannot
// be created, `raiseOpenError` is called (it raises the caller's own error), else EInOutError passes on.
void CsvReplaceFile(const String& fileName, const std::function<void(TCsvStream&)>& write,
                    const std::function<void()>& raiseOpenError = nullptr);

// Creates the missing folders of the file's path; false when that fails.
bool CsvCreateFilePath(const String& fileName);

// The folder (with its trailing "/") and the name of a path; false when there is no "/" or either part is empty.
bool SplitFolderAndName(const String& fileName, String& folder, String& name);
String BackupFileName(const String& backupFolder, const String& name, int32_t n);

// Copies the file into "<its folder>/Backup/" as "<name>.<n>.bak", n being the next number of a ring
// of `count` copies in which the number after the new copy is always kept free.
// False when the file does not exist or the copy could not be made.
bool BackupCsvFile(const String& fileName, int32_t count);
