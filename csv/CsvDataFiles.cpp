/*
 * Makes the folders for a file's path and keeps numbered copies of a file in a "Backup" folder
 * beside it. BackupCsvFile finds that folder, creates it when needed, picks a number from the
 * first gap among the existing copies, then copies the file. The file system calls report through
 * error codes instead of throwing.
 */
#include "csv/CsvDataFiles.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool Exists(const String& name)
{
    std::error_code ec;
    return fs::exists(fs::path(name), ec);
}

}  // namespace

bool CsvCreateFilePath(const String& fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash == String::npos) return true;
    const String folder = fileName.substr(0, slash + 1);
    std::error_code ec;
    if (fs::is_directory(fs::path(folder), ec)) return true;
    fs::create_directories(fs::path(folder), ec);
    // create_directories returns whether it created something, not whether the folder is there, so
    // the error code and a second look decide.
    return !ec && fs::is_directory(fs::path(folder), ec);
}

bool SplitFolderAndName(const String& fileName, String& folder, String& name)
{
    const size_t slash = fileName.rfind('/');
    if (slash == String::npos) return false;
    folder = fileName.substr(0, slash + 1);
    name = fileName.substr(slash + 1);
    return !folder.empty() && !name.empty();
}

String BackupFileName(const String& backupFolder, const String& name, int32_t n)
{
    return backupFolder + name + "." + std::to_string(n) + ".bak";
}

bool BackupCsvFile(const String& fileName, int32_t count)
{
    if (count < 1 || !Exists(fileName)) return false;
    String folder, name;
    std::error_code ec;
    if (!SplitFolderAndName(fileName, folder, name) || !fs::is_directory(fs::path(folder), ec)) {
        name = fileName;
        folder = fs::current_path(ec).string() + "/";
    }
    const String backupFolder = folder + "Backup/";
    if (!fs::is_directory(fs::path(backupFolder), ec)) {
        fs::create_directories(fs::path(backupFolder), ec);
        if (ec) return false;
    }
    // With count 3 and copies 0 and 1 present, 2 is the first gap: it becomes the target and (2 +
    // 1) % 3 = 0 is removed, which makes 0 the next gap. The values set here serve when no gap is
    // found.
    int32_t target = 1, clear = 2 % count;
    for (int32_t n = 0; n < count; ++n) {
        if (!Exists(BackupFileName(backupFolder, name, n))) {
            target = n;
            clear = (n + 1) % count;
            break;
        }
    }
    fs::remove(fs::path(BackupFileName(backupFolder, name, clear)), ec);
    ec.clear();
    fs::copy_file(fs::path(fileName), fs::path(BackupFileName(backupFolder, name, target)),
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
}
