#pragma once
// The main window over the register simulator with the factory tables: where the tests of the main
// window's commands that read from the register start.
#include <memory>

#include "main/Fmain.h"
#include "tests/editors/EditorsFixture.h"

class MainWindowTest : public EditorsTest {
protected:
    MainWindowTest() : EditorsTest(KestrelSimTables::Factory()) {}

    void SetUp() override
    {
        EditorsTest::SetUp();
        main = std::make_unique<TFmMain>();
        // the main window reads the settings file when it is created; the dialogs talk to the simulator
        DeviceAddress = "127.0.0.1";
        DevicePort = sim.port();
        messages.Clear();
    }

    std::unique_ptr<TFmMain> main;
};
