#pragma once
// Register texts on the screen: the register holds single-byte (cp1251) text, the screen Unicode.
#include <QString>
#include <string>
#include <string_view>

QString ScreenText(std::string_view deviceText);
// Characters that cp1251 cannot hold become '?'.
std::string DeviceText(const QString& screenText);
