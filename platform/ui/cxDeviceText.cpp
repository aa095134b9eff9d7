/*
 * Both conversions go through UTF-8, the form that QString and the cp1251 helpers share.
 */
#include "platform/ui/cxDeviceText.h"

#include "platform/rtl/Cp1251.h"

QString ScreenText(std::string_view deviceText)
{
    return QString::fromStdString(Cp1251ToUtf8(deviceText));
}

std::string DeviceText(const QString& screenText)
{
    return Utf8ToCp1251(screenText.toStdString());
}
