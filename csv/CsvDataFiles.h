#pragma once
// Whole-file operations of the CSV data set: folder creation and the rotation of backup copies
// (files are saved by SaveFileBytes). No Qt.
#include <cstdint>

#include "csv/CsvDataText.h"
#include "platform/rtl/SaveFile.h"

// Creates the missing folders of the file's path; false when that fails.
bool CsvCreateFilePath(const String& fileName);

// The folder (with its trailing "/") and the name of a path; false when there is no "/" or either part is empty.
bool SplitFolderAndName(const String& fileName, String& folder, String& name);
String BackupFileName(const String& backupFolder, const String& name, int32_t n);

// Copies the file into "<its folder>/Backup/" as "<name>.<n>.bak", n being the next number of a ring
// of `count` copies in which the number after the new copy is always kept free.
// False when the file does not exist or the copy could not be made.
bool BackupCsvFile(const String& fileName, int32_t count);
