/*
 * Exercises an INI reader and writer on real files in a temporary folder. Most tests put known
 * text on disk, let a TIniFile work on it, and then compare answers or the bytes read back. There
 * is no save call: a write or delete is expected to be in the file when it returns. Names and
 * values are UTF-8 in the program and cp1251 in the file, which is why some strings are spelled as
 * bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "tests/rtl/TempFolder.h"

namespace {

// Mixed line ends on purpose: the reader takes CR LF, LF and CR.
const std::string Sample =
    "; settings of the utility\r\n"
    "[Device]\r\n"
    "  Address = 10.0.0.1  \n"
    "port=0x1F90\r\n"
    "name=\"  quoted  \"\r"
    "single='x'\r\n"
    "mixed=\"a'\r\n"
    "empty=\r\n"
    "hexdollar=$10\r\n"
    "letters=abc\r\n"
    "neg=-5\r\n"
    "short=0x\r\n"
    "flag=1\r\n"
    "noequals\r\n"
    "\r\n"
    "[other]\r\n"
    "key=value\r\n";

// The path is built from the folder, so the folder must be declared first. It only names a file; a
// test that wants one there must write it.
struct IniFixture : ::testing::Test {
    TempFolder dir;
    String path = dir.file("config.ini");
};

}  // namespace

TEST_F(IniFixture, ReadsIgnoringCaseBlanksAndMatchingQuotes)
{
    dir.write("config.ini", Sample);
    const TIniFile ini(path);
    struct Case { const char* section; const char* key; const char* value; };
    // An empty value counts as found and gives "" and not the default. One matching pair of quotes
    // is taken off and the blanks inside stay, but "a' with unlike quotes is kept as it is. A line
    // without an equals sign and a comment are no keys, and a key of another section is not found.
    const Case cases[] = {
        {"device", "address", "10.0.0.1"}, {"DEVICE", "PORT", "0x1F90"}, {" device ", " Address ", "10.0.0.1"},
        {"device", "name", "  quoted  "}, {"device", "single", "x"}, {"device", "mixed", "\"a'"},
        {"device", "empty", ""}, {"device", "missing", "def"}, {"nosuch", "key", "def"}, {"other", "KEY", "value"},
        {"device", "key", "def"}, {"device", "noequals", "def"}, {"device", "; settings of the utility", "def"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.value) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("none"));
    EXPECT_TRUE(ini.ValueExists("device", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("other", "address"));
}

TEST_F(IniFixture, ReadIntegerTakesDecimalAndHexAndFallsBackForAnythingElse)
{
    dir.write("config.ini", Sample);
    const TIniFile ini(path);
    struct Case { const char* key; int value; };
    // The fallback 99 stands for no value in the sample, so it shows that parsing failed. 0x1F90
    // is 4096 + 3840 + 144 = 8080, and a bare 0x has no digits and falls back.
    const Case cases[] = {{"port", 8080}, {"hexdollar", 16}, {"neg", -5}, {"flag", 1}, {"letters", 99},
                          {"empty", 99}, {"short", 99}, {"address", 99}, {"missing", 99}};
    for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("device", c.key, 99), c.value) << c.key;
    EXPECT_TRUE(ini.ReadBool("device", "flag", false));
    // A bool is read as a number and anything but zero is true, so -5 counts; text that is no
    // number gives the default.
    EXPECT_TRUE(ini.ReadBool("device", "neg", false));
    EXPECT_TRUE(ini.ReadBool("device", "letters", true));
    EXPECT_FALSE(ini.ReadBool("device", "missing", false));
}

TEST_F(IniFixture, CyrillicSectionsAndKeysMatchIgnoringCase)
{
    // "[Раздел]\r\nКлюч=значение\r\n" in cp1251
    dir.write("config.ini", "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n");
    // The file spells the names in cp1251 while the questions come in UTF-8 and in another letter
    // case. A match needs both the conversion and case folding beyond ASCII.
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("\xD0\xA0\xD0\x90\xD0\x97\xD0\x94\xD0\x95\xD0\x9B", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", ""),
              "\xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5");
}

TEST_F(IniFixture, MissingFileReadsDefaultsAndIsCreatedOnlyByAWrite)
{
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("device", "address", "192.168.0.115"), "192.168.0.115");
    EXPECT_EQ(ini.ReadInteger("device", "port", 8080), 8080);
    EXPECT_FALSE(ini.SectionExists("device"));
    // Removing something that is not there changes nothing and so must not create the file.
    ini.DeleteKey("device", "port");
    ini.EraseSection("device");
    EXPECT_EQ(dir.entries(), 0u);

    ini.WriteString("device", "address", "\xD0\x81\xD0\xB6 \xE6\x97\xA5");   // "Ёж 日": no cp1251 byte for the last
    ini.WriteInteger("device", "port", 8080);
    // Keys are written without blanks round the equals sign, in the order they were added, with CR
    // LF ends. A character that cp1251 lacks becomes a question mark.
    EXPECT_EQ(dir.read("config.ini"), "[device]\r\naddress=\xA8\xE6 ?\r\nport=8080\r\n");
    EXPECT_EQ(dir.entries(), 1u);
}

TEST_F(IniFixture, WritesKeepEveryOtherLine)
{
    dir.write("config.ini", Sample);
    TIniFile ini(path);
    // The new line takes the caller's spelling, so "port" turns into "Port", but the section
    // header keeps its own.
    ini.WriteString("DEVICE", "Port", "9000");        // replaces the line in place
    ini.WriteString("device", "added", "yes");        // after the section's last line, before the blank one
    ini.WriteBool("new", "on", true);                 // a new section at the end
    ini.WriteString("other", "key", "changed");
    // Untouched lines keep their text, even the blanks around Address, yet their ends all become
    // CR LF. The sample mixes the three kinds so that this shows.
    const std::string expected =
        "; settings of the utility\r\n"
        "[Device]\r\n"
        "  Address = 10.0.0.1  \r\n"
        "Port=9000\r\n"
        "name=\"  quoted  \"\r\n"
        "single='x'\r\n"
        "mixed=\"a'\r\n"
        "empty=\r\n"
        "hexdollar=$10\r\n"
        "letters=abc\r\n"
        "neg=-5\r\n"
        "short=0x\r\n"
        "flag=1\r\n"
        "noequals\r\n"
        "added=yes\r\n"
        "\r\n"
        "[other]\r\n"
        "key=changed\r\n"
        "[new]\r\n"
        "on=1\r\n";
    EXPECT_EQ(dir.read("config.ini"), expected);
    EXPECT_EQ(ini.ReadInteger("device", "port", 0), 9000);
}

TEST_F(IniFixture, DeleteKeyAndEraseSectionRemoveOnlyTheirLines)
{
    dir.write("config.ini", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[c]\r\nw=4\r\n");
    TIniFile ini(path);
    ini.DeleteKey("A", "X");
    // Erasing takes the header and the lines up to the next header, so the line z=3 goes along
    // with [b].
    ini.EraseSection("b");
    EXPECT_EQ(dir.read("config.ini"), "[a]\r\ny=2\r\n[c]\r\nw=4\r\n");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Text(), "a\r\nc\r\n");
    TStringList keys;
    ini.ReadSection("c", keys);
    EXPECT_EQ(keys.Text(), "w\r\n");
}

TEST_F(IniFixture, FailedWriteRaisesAndKeepsWhatWasThere)
{
    // The target is a folder with content: the final rename must fail and must not touch it.
    std::filesystem::create_directory(path);
    // The file inside gives the test something to lose: if the folder were removed or replaced,
    // this text would be gone.
    dir.write("config.ini/keep.txt", "old");
    TIniFile ini(path);
    try {
        ini.WriteString("device", "port", "1");
        ADD_FAILURE() << "the write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
    EXPECT_EQ(dir.read("config.ini/keep.txt"), "old");
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file is left behind";

    // Here the parent folder is missing, so not even a temporary file can be made beside the
    // target. The caller still gets the same exception type and wording.
    const String nowhere = dir.file("no/such/folder/config.ini");
    TIniFile lost(nowhere);
    try {
        lost.WriteInteger("device", "port", 1);
        ADD_FAILURE() << "the write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + nowhere);
    }
}

TEST_F(IniFixture, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode)
{
    // The mask belongs to the whole process, so it is set to a known value and put back at the
    // end. A new file gets 0666 without the bits of 022, which is 0644.
    const mode_t old = ::umask(022);
    TIniFile ini(path);
    ini.WriteString("s", "k", "v");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::chmod(path.c_str(), 0600);
    // This write must keep 0600; going by the mask again would open the file to other users.
    ini.WriteString("s", "k", "w");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(old);
}
