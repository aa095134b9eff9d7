/*
 * Points the settings code at a fresh temporary folder, where tests write, look for and read back
 * the settings file. The connection globals are captured while the fixture is constructed, before
 * SetUp overwrites them. A derived test's own TearDown must still call this class's.
 */
#pragma once
// A private folder for "config.ini" and the built-in connection values, for each test.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "device/Uparams.h"
#include "tests/rtl/ScopedRestore.h"

class WithConfigFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetConfigFolder(dir_.path().toStdString());
        DeviceAddress = "192.168.0.115";
        DevicePort = 8080;
    }
    QString ConfigPath() const { return dir_.filePath("config.ini"); }
    bool ConfigExists() const { return QFile::exists(ConfigPath()); }
    void WriteConfig(const QByteArray& text)
    {
        QFile f(ConfigPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // What the file holds, read back through the program's own loader.
    std::pair<String, int> StoredParams()
    {
        String address = DeviceAddress;
        int port = DevicePort;
        // Marker values show through for any key the file lacks: without a port key the pair ends
        // in -1. The caller's values are put back afterwards.
        DeviceAddress = "0.0.0.0";
        DevicePort = -1;
        LoadParams();
        std::pair<String, int> stored{DeviceAddress, DevicePort};
        DeviceAddress = address;
        DevicePort = port;
        return stored;
    }
    ScopedRestore<String> savedAddress_{DeviceAddress};
    ScopedRestore<int> savedPort_{DevicePort};
    QTemporaryDir dir_;
};
