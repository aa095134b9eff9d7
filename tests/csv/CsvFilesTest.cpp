#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "csv/CsvDataFiles.h"
#include "tests/csv/CsvTestFiles.h"

namespace {

std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(CsvFiles, ReplacementReachesTheTargetOnlyWhenWhollyWritten)
{
    CsvTempDir dir;
    const std::string target = dir.File("goods.csv");
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);  // whatever the process umask

    EXPECT_THROW(CsvReplaceFile(target, [](TCsvStream& s) {
        s.WriteLine("half");
        throw EInOutError("Stream write error");
    }), EInOutError);
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"goods.csv"});

    const mode_t saved = ::umask(022);
    CsvReplaceFile(target, [](TCsvStream& s) { s.WriteLine("new"); });
    ::umask(saved);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"goods.csv"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CsvFiles, ReplacementKeepsTheModeOfTheFileItReplaces)
{
    CsvTempDir dir;
    const mode_t modes[] = {0600, 0640, 0664, 0444};
    const mode_t saved = ::umask(022);
    for (mode_t mode : modes) {
        const std::string target = dir.File("goods" + std::to_string(mode) + ".csv");
        WriteBytes(target, "old\r\n");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        CsvReplaceFile(target, [](TCsvStream& s) { s.WriteLine("new"); });
        EXPECT_EQ(ReadBytes(target), "new\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    ::umask(saved);
}

TEST(CsvFiles, ReplacementInAMissingFolderRaisesTheCallersError)
{
    CsvTempDir dir;
    const std::string target = dir.File("none/goods.csv");
    const auto write = [](TCsvStream& s) { s.WriteLine("x"); };
    EXPECT_THROW(CsvReplaceFile(target, write), EInOutError);
    try {
        CsvReplaceFile(target, write, [&] { throw ECsvDataSetError("Unable to write to csv file goods.csv"); });
        ADD_FAILURE() << "no error";
    } catch (const ECsvDataSetError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to csv file goods.csv");
    }
    EXPECT_TRUE(CsvCreateFilePath(dir.File("a/b/c/goods.csv")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
    EXPECT_TRUE(CsvCreateFilePath("goods.csv"));
}

TEST(CsvFiles, BackupsRotateInARingWithOneNumberFree)
{
    CsvTempDir dir;
    const std::string file = dir.File("goods.csv");
    EXPECT_FALSE(BackupCsvFile(file, 10));  // no file, no backup folder
    EXPECT_FALSE(std::filesystem::exists(dir.File("Backup")));

    const auto backups = [&] {
        std::set<int> n;
        for (int i = 0; i < 12; ++i)
            if (std::filesystem::exists(dir.File("Backup/goods.csv." + std::to_string(i) + ".bak"))) n.insert(i);
        return n;
    };
    struct Step {
        int calls;
        std::set<int> present;
    };
    const Step steps[] = {
        {1, {0}},
        {2, {0, 1}},
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {11, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {12, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
    };
    int done = 0;
    for (const auto& s : steps) {
        for (; done < s.calls; ++done) {
            WriteBytes(file, "copy " + std::to_string(done));
            ASSERT_TRUE(BackupCsvFile(file, 10));
        }
        EXPECT_EQ(backups(), s.present) << s.calls << " calls";
    }
    EXPECT_EQ(ReadBytes(dir.File("Backup/goods.csv.1.bak")), "copy 11");
}

TEST(CsvFiles, BackupThatCannotBeMadeIsReported)
{
    CsvTempDir dir;
    const std::string file = dir.File("goods.csv");
    WriteBytes(file, "rows");
    WriteBytes(dir.File("Backup"), "a file where the folder should be");
    EXPECT_FALSE(BackupCsvFile(file, 10));
}
