/*
 * Checks the file helpers: making the folders of a path, and keeping numbered backup copies in a
 * Backup folder beside the file.
 */
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "csv/CsvDataFiles.h"
#include "tests/csv/CsvTestFiles.h"

TEST(CsvFiles, CreatingTheFolderOfAPathMakesEveryMissingLevel)
{
    CsvTempDir dir;
    EXPECT_TRUE(CsvCreateFilePath(dir.File("a/b/c/goods.csv")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
    // A bare file name has no folder to make, and that counts as success.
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
    // Ten numbers hold at most nine copies, and the gap shows where the next one goes. Call ten
    // writes 9 and frees 0, call eleven writes 0 and frees 1, call twelve writes 1 and frees 2.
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
        // The counter carries on from step to step, so the steps give running totals.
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
