#include "csv/CsvDataFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/Format.h"

namespace fs = std::filesystem;

namespace {

String TemporaryNameFor(const String& fileName)
{
    static std::mt19937_64 rng{std::random_device{}()};
    const fs::path target(fileName);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    String name = ".";
    name += target.filename().string();
    name += suffix;
    return (target.parent_path() / name).string();
}

bool Exists(const String& name)
{
    std::error_code ec;
    return fs::exists(fs::path(name), ec);
}

}  // namespace

void CsvReplaceFile(const String& fileName, const std::function<void(TCsvStream&)>& write,
                    const std::function<void()>& raiseOpenError)
{
    std::unique_ptr<TCsvStream> stream;
    String temp;
    for (int attempt = 0; !stream; ++attempt) {
        temp = TemporaryNameFor(fileName);
        try {
            stream = std::make_unique<TCsvStream>(temp, csvFmCreate | csvModeExclusive, 0);
        } catch (const EInOutError&) {
            if (attempt < 8 && Exists(temp)) continue;  // a name clash, not a refusal
            if (raiseOpenError) raiseOpenError();
            throw;
        }
    }
    try {
        // A rewrite keeps the file's permissions, as writing it in place would.
        struct stat st {};
        if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(stream->Stream(), st.st_mode & 07777) != 0)
            throw EInOutError(Format("Cannot create file \"%s\". %s", {fileName, String(std::strerror(errno))}));
        write(*stream);
        stream->Sync();
        stream.reset();
        if (::rename(temp.c_str(), fileName.c_str()) != 0)
            throw EInOutError(Format("Cannot create file \"%s\". %s", {fileName, String(std::strerror(errno))}));
    } catch (...) {
        stream.reset();
        ::unlink(temp.c_str());
        throw;
    }
}

bool CsvCreateFilePath(const String& fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash == String::npos) return true;
    const String folder = fileName.substr(0, slash + 1);
    std::error_code ec;
    if (fs::is_directory(fs::path(folder), ec)) return true;
    fs::create_directories(fs::path(folder), ec);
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
