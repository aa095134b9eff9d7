#pragma once
// Connection settings of the register: address and port, kept in "config.ini" beside the program.
#include <cstdint>
#include <string_view>

#include "platform/rtl/SysUtils.h"

extern String DeviceAddress;   // initially "192.168.0.115"
extern int DevicePort;         // initially 8080; always 1..65535

// Reads [device] address and port from ConfigFilePath(); a missing file, key or unusable port
// keeps the current value. A port outside 1..65535 is unusable like one that is no integer.
void LoadParams();
// Writes both keys, keeping every other section and key of the file; failure raises EIniFileException.
void SaveParams();
// The folder of the running program (or the one set by SetConfigFolder) + "config.ini".
String ConfigFilePath();
// Points ConfigFilePath at another folder; an empty folder returns to the program's folder.
void SetConfigFolder(String folder);

// The port as the settings edit gives it: optional blanks around decimal digits, 1..65535.
bool TryParsePort(std::string_view text, int& port);
uint16_t DevicePort16();
