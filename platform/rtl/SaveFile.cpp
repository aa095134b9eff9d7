#include "platform/rtl/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Format.h"

namespace {

[[noreturn]] void Fail(const String& fileName, bool opening, int err)
{
    throw EFileSaveError(Format("Cannot create file \"%s\". %s", {fileName, String(std::strerror(err))}), opening, err);
}

// errno of the failure, or 0 when every byte went out.
int WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;   // no progress is a failure, never a reason to try again
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Pipes and devices without a store of their own cannot be synced; that is no failure.
int Sync(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

// Runs `contents` with a `put` that writes to fd; errno of the first failed write, or 0. The disk
// is set to work on what has been written every so often, so that the sync at the end finds most of
// it there already instead of starting on all of it (only a hint: a file that takes none is no failure).
int WriteContents(int fd, const TSaveFileContents& contents)
{
    constexpr off_t WritebackStep = 512 * 1024;
    int err = 0;
    off_t written = 0, handedOver = 0;
    contents([&](std::string_view bytes) {
        if (err == 0) err = WriteAll(fd, bytes);
        written += static_cast<off_t>(bytes.size());
        if (err == 0 && written - handedOver >= WritebackStep) {
            ::sync_file_range(fd, handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
            handedOver = written;
        }
        return err == 0;
    });
    return err;
}

void WriteInPlace(const String& fileName, const TSaveFileContents& contents)
{
    // Opened without waiting: a pipe that nobody reads is refused at once instead of hanging the save.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) Fail(fileName, true, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int err = WriteContents(fd, contents);
    if (err == 0) err = Sync(fd);
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0) Fail(fileName, false, err);
}

void KeepOwnerAndMode(int fd, const struct stat& old)
{
    // Each change is a write to the disk's journal: only what differs is changed.
    struct stat now {};
    const bool known = ::fstat(fd, &now) == 0;
    // Only root may give a file to another owner; a member of the file's group may still keep the group.
    if (!known || now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) [[maybe_unused]] int kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fstat(fd, &now) != 0) now.st_mode = ~old.st_mode;
    }
    // After the owner: a change of owner clears the set-id bits.
    if (!known || (now.st_mode & 07777) != (old.st_mode & 07777)) ::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

void SaveFileBytes(const String& fileName, std::string_view bytes)
{
    SaveFileWith(fileName, [bytes](const std::function<bool(std::string_view)>& put) { put(bytes); });
}

void SaveFileWith(const String& fileName, const TSaveFileContents& contents)
{
    struct stat old {};
    const bool exists = ::stat(fileName.c_str(), &old) == 0;   // a link's target
    if (exists) {
        if (S_ISDIR(old.st_mode)) Fail(fileName, true, EISDIR);
        if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) Fail(fileName, true, errno);
        if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return WriteInPlace(fileName, contents);
    }
    QSaveFile file(QString::fromStdString(fileName));
    file.setDirectWriteFallback(true);   // a folder that takes no new file: write the file itself
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) Fail(fileName, true, errno != 0 ? errno : EACCES);
    const int fd = file.handle();
    if (exists) KeepOwnerAndMode(fd, old);
    int err = WriteContents(fd, contents);
    if (err == 0) err = Sync(fd);
    if (err != 0) Fail(fileName, false, err);   // the temporary file goes with `file`
    errno = 0;
    if (!file.commit()) Fail(fileName, false, errno != 0 ? errno : EIO);
}
