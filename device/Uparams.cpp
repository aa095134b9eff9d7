/*
 * Holds the register's address and port as process-wide variables and moves them between memory
 * and the configuration file. Loading takes the current values as defaults, so a key the file
 * lacks leaves its setting as it was. A folder change affects only later loads and saves, so
 * SetConfigFolder has to come before LoadParams.
 */
#include "device/Uparams.h"


#include "platform/rtl/IniFiles.h"

String DeviceAddress = "192.168.0.115";
int DevicePort = 8080;

namespace {

constexpr const char* Section = "device";
constexpr const char* AddressKey = "address";
constexpr const char* PortKey = "port";

String& ConfigFolder()
{
    static String folder;
    return folder;
}

bool ValidPort(long long port) { return port >= 1 && port <= 65535; }

}  // namespace

void SetConfigFolder(String folder)
{
    // ConfigFilePath joins folder and file name as they stand, so the slash is added here: "conf"
    // becomes "conf/" and then "conf/config.ini".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    ConfigFolder() = std::move(folder);
}

String ConfigFilePath()
{
    const String& folder = ConfigFolder();
    return (folder.empty() ? ExtractFilePath(ApplicationExeName()) : folder) + "config.ini";
}

void LoadParams()
{
    const TIniFile ini(ConfigFilePath());
    DeviceAddress = ini.ReadString(Section, AddressKey, DeviceAddress);
    // 0 is never a valid port, so it doubles as "absent or no integer"
    const int port = ini.ReadInteger(Section, PortKey, 0);
    if (ValidPort(port)) DevicePort = port;
}

void SaveParams()
{
    TIniFile ini(ConfigFilePath());
    ini.Update([](TIniFile& f) {
        f.WriteString(Section, AddressKey, DeviceAddress);
        f.WriteInteger(Section, PortKey, DevicePort);
    });
}

bool TryParsePort(std::string_view text, int& port)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    long long value = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow: "65536" fails on its last digit. "0" passes the loop and is refused by
        // ValidPort; port is written only on success.
        if (value > 65535) return false;
    }
    if (!ValidPort(value)) return false;
    port = static_cast<int>(value);
    return true;
}

uint16_t DevicePort16()
{
    return static_cast<uint16_t>(DevicePort);
}
