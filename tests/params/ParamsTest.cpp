/*
 * Covers the settings without any window: loading into and saving from DeviceAddress and
 * DevicePort, the path of the file, and the parsing of port text. Loading changes a global only
 * when the file has a usable value for it, so tests preset recognisable values and see which ones
 * survive. Saved files are compared as whole texts, with their CRLF line ends, so key order and
 * untouched lines count too.
 */
#include <gtest/gtest.h>

#include "device/Uparams.h"
#include "platform/rtl/IniFiles.h"
#include "tests/rtl/SaveConditions.h"
#include "tests/rtl/ScopedRestore.h"
#include "tests/rtl/TempFolder.h"

// Runs in a fresh process under CTest, before any load changes the values.
TEST(Params, StartWithTheFactoryAddressAndPort)
{
    EXPECT_EQ(DeviceAddress, "192.168.0.115");
    EXPECT_EQ(DevicePort, 8080);
}

namespace {

// The restore members copy the globals during construction, before SetUp presets them. TearDown
// runs before the members are destroyed, so the setting no longer names the temporary folder when
// that goes away.
struct ParamsFixture : ::testing::Test {
    ScopedRestore<String> savedAddress_{DeviceAddress};
    ScopedRestore<int> savedPort_{DevicePort};
    TempFolder dir;
    void SetUp() override
    {
        SetConfigFolder(dir.path());
        DeviceAddress = "192.168.0.115";
        DevicePort = 8080;
    }
    void TearDown() override { SetConfigFolder(""); }
};

}  // namespace

TEST_F(ParamsFixture, NoFileKeepsTheValuesAndCreatesNothing)
{
    LoadParams();
    EXPECT_EQ(DeviceAddress, "192.168.0.115");
    EXPECT_EQ(DevicePort, 8080);
    EXPECT_EQ(dir.entries(), 0u);
}

TEST_F(ParamsFixture, PortIsTakenOnlyWhenItIsAUsablePortNumber)
{
    struct Case { const char* text; int port; };
    // Hexadecimal is accepted with either case of the prefix: 0x1F90 is 4096 + 3840 + 144 = 8080.
    // Outer spaces are ignored, inner ones are not. Every refused text leaves the preset 1234.
    const Case cases[] = {
        {"9000", 9000}, {"0x1F90", 8080}, {"0X50", 80}, {" 8081 ", 8081}, {"1", 1}, {"65535", 65535},
        {"abc", 1234}, {"", 1234}, {"0", 1234}, {"-1", 1234}, {"65536", 1234}, {"70000", 1234},
        {"99999999999", 1234}, {"80 80", 1234},
    };
    for (const auto& c : cases) {
        dir.write("config.ini", std::string("[device]\r\naddress=10.1.2.3\r\nport=") + c.text + "\r\n");
        // Preset in each round, so a bad port is shown not to stop the address from loading.
        DeviceAddress = "old";
        DevicePort = 1234;
        LoadParams();
        EXPECT_EQ(DevicePort, c.port) << "port=" << c.text;
        EXPECT_EQ(DeviceAddress, "10.1.2.3") << "port=" << c.text;
    }
}

TEST_F(ParamsFixture, MissingKeysKeepTheirValuesAndNamesIgnoreCase)
{
    // port=1 belongs to another section and must be ignored; the device section has no address, so
    // that value stays.
    dir.write("config.ini", "[other]\r\nport=1\r\n[DEVICE]\r\nPORT=4000\r\n");
    LoadParams();
    EXPECT_EQ(DeviceAddress, "192.168.0.115");
    EXPECT_EQ(DevicePort, 4000);
}

TEST_F(ParamsFixture, SaveWritesBothKeysAndKeepsEverythingElse)
{
    dir.write("config.ini", "; kept\r\n[ui]\r\nlang=ru\r\n[device]\r\naddress=1.1.1.1\r\nextra=1\r\n");
    DeviceAddress = "127.0.0.1";
    DevicePort = 9000;
    SaveParams();
    // An existing key is changed where it stands, while the missing port is added at the end of
    // its section, after extra=1.
    EXPECT_EQ(dir.read("config.ini"),
              "; kept\r\n[ui]\r\nlang=ru\r\n[device]\r\naddress=127.0.0.1\r\nextra=1\r\nport=9000\r\n");
    // Other values in memory, so the load below has to bring back the saved ones.
    DeviceAddress = "x";
    DevicePort = 1;
    LoadParams();
    EXPECT_EQ(DeviceAddress, "127.0.0.1");
    EXPECT_EQ(DevicePort, 9000);
}

TEST_F(ParamsFixture, SaveCreatesTheFileWhenThereIsNone)
{
    SaveParams();
    EXPECT_EQ(dir.read("config.ini"), "[device]\r\naddress=192.168.0.115\r\nport=8080\r\n");
}

TEST_F(ParamsFixture, SaveIntoAMissingFolderRaisesTheIniError)
{
    SetConfigFolder(dir.file("gone"));
    try {
        SaveParams();
        // Reached only if no exception came; without it a silent save would pass the test.
        ADD_FAILURE() << "the save did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + dir.file("gone/config.ini"));
    }
}

TEST_F(ParamsFixture, SaveThatFailsPartWayKeepsTheOldFileWithBothOldValues)
{
    // The limit leaves room for the new address alone but not for the new port as well: a save
    // in two steps would keep one new value without the other.
    const std::string old = "[device]\r\naddress=1.1.1.1\r\nport=80\r\n";
    dir.write("config.ini", old);
    DeviceAddress = "10.10.10.10";
    DevicePort = 65535;
    {
        // The new address is 4 bytes longer (7 to 11 characters) and the new port 3 (2 to 5), so
        // the full file grows by 7. Six spare bytes hold the first change but not both.
        ScopedFileSizeLimit limit(old.size() + 6);
        try {
            SaveParams();
            ADD_FAILURE() << "the save did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + dir.file("config.ini"));
        }
    }
    EXPECT_EQ(dir.read("config.ini"), old);
    // A single entry means that the failed save left no temporary file behind.
    EXPECT_EQ(dir.entries(), 1u);
    // The limit ended with its block, so the same values can now be saved.
    SaveParams();
    EXPECT_EQ(dir.read("config.ini"), "[device]\r\naddress=10.10.10.10\r\nport=65535\r\n");
}

TEST_F(ParamsFixture, ConfigFileLivesInTheChosenOrTheProgramFolder)
{
    EXPECT_EQ(ConfigFilePath(), dir.path() + "/config.ini");
    // A trailing slash in the folder must not be doubled in the path.
    SetConfigFolder(dir.path() + "/");
    EXPECT_EQ(ConfigFilePath(), dir.path() + "/config.ini");
    SetConfigFolder("");
    EXPECT_EQ(ConfigFilePath(), ExtractFilePath(ApplicationExeName()) + "config.ini");
}

TEST(TryParsePort, AcceptsDecimalPortNumbersOnly)
{
    struct Case { const char* text; bool ok; int port; };
    // Leading zeros do not mean octal, so 00080 is 80. Stricter than the loader: 0x50 is refused
    // here, but 0X50 in the file gives 80.
    const Case cases[] = {
        {"8080", true, 8080}, {" 8080 ", true, 8080}, {"1", true, 1}, {"65535", true, 65535}, {"00080", true, 80},
        {"0", false, 0}, {"65536", false, 0}, {"70000", false, 0}, {"", false, 0}, {"   ", false, 0}, {"80a", false, 0},
        {"-1", false, 0}, {"+80", false, 0}, {"0x50", false, 0}, {"8 0", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // -7 is no possible result, so finding it afterwards proves that a refused text leaves the
        // output argument untouched.
        int port = -7;
        EXPECT_EQ(TryParsePort(c.text, port), c.ok) << c.text;
        EXPECT_EQ(port, c.ok ? c.port : -7) << c.text;
    }
}

TEST(DevicePort16, IsTheSixteenBitPort)
{
    // The largest port needs all sixteen bits; in a signed 16-bit type it would come out as -1.
    DevicePort = 65535;
    EXPECT_EQ(DevicePort16(), 65535);
    DevicePort = 8080;
    EXPECT_EQ(DevicePort16(), 8080);
}
