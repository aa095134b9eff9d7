// Saving a file: the replace that keeps the old file on failure, and where it must write in place
// or refuse instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SaveFile.h"
#include "tests/rtl/SaveConditions.h"
#include "tests/rtl/TempFolder.h"

namespace {

// Without followLink it looks at the link itself and not at what it points to. The check is EXPECT
// because ASSERT cannot be used in a function that returns a value.
struct stat Stat(const std::string& path, bool followLink = true)
{
    struct stat st {};
    EXPECT_EQ(followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// What a save ends in: "saved" or the error's text.
std::string Save(const std::string& path, std::string_view bytes)
{
    // Only the save error is turned into text; any other exception goes on to the caller. A plain
    // string also suits the tests that run a save in a child process, as that is what
    // AsUnprivileged passes back.
    try {
        SaveFileBytes(path, bytes);
        return "saved";
    } catch (const EFileSaveError& e) {
        return e.what();
    }
}

// Builds the whole expected message; the reason is the system's own text for the error code.
std::string Refusal(const std::string& path, const char* reason)
{
    return "Cannot create file \"" + path + "\". " + reason;
}

// A folder that the unprivileged user may enter and, when `writable`, change.
void OpenTo(const TempFolder& dir, bool writable)
{
    // chmod is not cut by the umask, so the mode is exact. With 0755 other users may enter the
    // folder but cannot create or rename files in it. A failed ASSERT leaves this helper only, and
    // the calling test goes on.
    ASSERT_EQ(::chmod(dir.path().c_str(), writable ? 0777 : 0755), 0);
}

}  // namespace

TEST(SaveFile, ReplacesAPlainFileWholeWithItsModeAndLeavesNothingElse)
{
    TempFolder dir;
    const mode_t savedMask = ::umask(022);
    // With the mask at 022 a new file could not get the group write bit of 0664, so that row
    // passes only if the old mode is set again on the new file.
    for (mode_t mode : {0600, 0640, 0664, 0755}) {
        const std::string target = dir.file("goods.csv");
        dir.write("goods.csv", "old\r\n");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // Old and new file exist side by side until the swap, so they cannot share an inode
        // number. A changed number therefore proves that the file was replaced.
        const ino_t before = Stat(target).st_ino;
        EXPECT_EQ(Save(target, "new\r\n"), "saved");
        EXPECT_EQ(dir.read("goods.csv"), "new\r\n");
        EXPECT_EQ(Stat(target).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_NE(Stat(target).st_ino, before) << "replaced, not rewritten";
        EXPECT_EQ(dir.entries(), 1u);
        ::unlink(target.c_str());
    }
    EXPECT_EQ(Save(dir.file("new.csv"), "x"), "saved");
    EXPECT_EQ(Stat(dir.file("new.csv")).st_mode & 07777, 0644u);
    ::umask(savedMask);

    const std::string missing = dir.file("none/goods.csv");
    try {
        SaveFileBytes(missing, "x");
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const EFileSaveError& e) {
        EXPECT_EQ(std::string(e.what()), Refusal(missing, "No such file or directory"));
        EXPECT_TRUE(e.Opening());
    }
    EXPECT_EQ(Save(dir.path(), "x"), Refusal(dir.path(), "Is a directory"));
}

TEST(SaveFile, FollowsALinkAndWritesInPlaceWhatHasMoreNamesOrIsNoPlainFile)
{
    TempFolder dir;
    dir.write("target.csv", "old");
    // The link's target is relative, so it counts from the link's folder and not from the working
    // directory.
    ASSERT_EQ(::symlink("target.csv", dir.file("link.csv").c_str()), 0);
    EXPECT_EQ(Save(dir.file("link.csv"), "through the link"), "saved");
    EXPECT_TRUE(S_ISLNK(Stat(dir.file("link.csv"), false).st_mode));
    EXPECT_EQ(dir.read("target.csv"), "through the link");

    dir.write("a.csv", "old");
    ASSERT_EQ(::link(dir.file("a.csv").c_str(), dir.file("b.csv").c_str()), 0);
    // Replacing a.csv would give it a new inode and leave b.csv with the old text. Writing in
    // place keeps the number and the count of two names.
    const ino_t node = Stat(dir.file("a.csv")).st_ino;
    EXPECT_EQ(Save(dir.file("a.csv"), "both names"), "saved");
    EXPECT_EQ(dir.read("b.csv"), "both names");
    EXPECT_EQ(Stat(dir.file("a.csv")).st_ino, node);
    EXPECT_EQ(Stat(dir.file("a.csv")).st_nlink, 2u);

    // A pipe: written when someone reads it, refused at once when nobody does.
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing normally waits for a reader, which would hang the test. The
    // expected text belongs to ENXIO, which a non-blocking open gives when there is none.
    EXPECT_EQ(Save(fifo, "nobody reads"), Refusal(fifo, "No such device or address"));
    // O_NONBLOCK lets this end open before a writer exists. It must be open before the next save,
    // or that one would be refused too.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Save(fifo, "into the pipe"), "saved");
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 13);
    EXPECT_STREQ(received, "into the pipe");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
    EXPECT_EQ(dir.entries(), 5u);
}

TEST(SaveFile, AFileTheUserMayNotWriteIsRefusedWithItsName)
{
    TempFolder dir;
    // The folder is open to everyone, so the user could swap the file by a rename. The refusal
    // must therefore come from the file's own mode.
    OpenTo(dir, true);
    const std::string target = dir.file("goods.csv");
    dir.write("goods.csv", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    // This process itself: root may write it, anyone else may not.
    const bool mayWrite = ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    EXPECT_EQ(Save(target, "mine"), mayWrite ? "saved" : Refusal(target, "Permission denied"));
    EXPECT_EQ(dir.read("goods.csv"), mayWrite ? "mine" : "old");
    EXPECT_EQ(Stat(target).st_mode & 07777, 0444u);

    dir.write("theirs.csv", "old");
    const std::string theirs = dir.file("theirs.csv");
    ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
    const auto result = AsUnprivileged([&] { return Save(theirs, "new"); });
    if (!result) GTEST_SKIP() << "no unprivileged user to try it as";
    EXPECT_EQ(*result, Refusal(theirs, "Permission denied"));
    EXPECT_EQ(dir.read("theirs.csv"), "old");
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(SaveFile, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlace)
{
    TempFolder dir;
    dir.write("goods.csv", "old contents");
    const std::string target = dir.file("goods.csv");
    const std::string fresh = dir.file("fresh.csv");
    // The file may be written by anyone but the folder takes no new names from other users, so no
    // temporary file can stand beside it. The old text is longer than "new", so a missing
    // truncation would leave a tail.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    OpenTo(dir, false);
    const auto result = AsUnprivileged([&] { return Save(target, "new") + " | " + Save(fresh, "x"); });
    if (!result) GTEST_SKIP() << "no unprivileged user to try it as";
    EXPECT_EQ(*result, "saved | " + Refusal(fresh, "Permission denied"));
    EXPECT_EQ(dir.read("goods.csv"), "new");
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(SaveFile, KeepsTheOwnerAndGroupOfTheFileItReplaces)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may keep another user's ownership";
    TempFolder dir;
    const std::string target = dir.file("theirs.csv");
    dir.write("theirs.csv", "old");
    // Inside a user namespace root may be unable to give files to an unmapped user; the test is
    // then skipped.
    if (::chown(target.c_str(), UnprivilegedId, UnprivilegedId) != 0) GTEST_SKIP() << "no other user mapped";
    EXPECT_EQ(Save(target, "new"), "saved");
    EXPECT_EQ(Stat(target).st_uid, UnprivilegedId);
    EXPECT_EQ(Stat(target).st_gid, UnprivilegedId);
    EXPECT_EQ(dir.read("theirs.csv"), "new");
}

TEST(SaveFile, AFileSizeLimitOrAFullDiskSaysSoAndKeepsTheOldFile)
{
    TempFolder dir;
    const std::string target = dir.file("goods.csv");
    dir.write("goods.csv", "old\r\n");
    {
        // The write breaks off at 100 of 1000 bytes. The old file survives because the new bytes
        // go elsewhere first. The inner block lifts the limit before the rest of the test runs.
        ScopedFileSizeLimit limit(100);
        EXPECT_EQ(Save(target, std::string(1000, 'x')), Refusal(target, "File too large"));
    }
    EXPECT_EQ(dir.read("goods.csv"), "old\r\n");
    EXPECT_EQ(dir.entries(), 1u);

    // Tried without root, so that nothing could replace the device even if the save went wrong.
    const auto result = AsUnprivileged([] { return Save("/dev/full", "x"); });
    if (!result) GTEST_SKIP() << "no unprivileged user to try it as";
    EXPECT_EQ(*result, Refusal("/dev/full", "No space left on device"));
    EXPECT_TRUE(S_ISCHR(Stat("/dev/full").st_mode));
}
