/*
 * Exercises the network dialog: four addresses are loaded from the simulated register as dotted
 * text, edited, and saved back as 32-bit values. Expected values come from a strict dotted-decimal
 * parser, independent of the looser reading the dialog applies to typed text. The tests check that
 * a bad field stops a save before a connection is opened, and that failures keep the typed text.
 */
#include <arpa/inet.h>

#include "editors/Fnetconfig.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

// Gives the address in network byte order. It takes plain dotted decimal only, and a text it
// cannot parse gives 0, because the structure starts zeroed.
uint32_t Ip(const char* dotted)
{
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

KestrelSimTables NetTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    // The values stand in the order address, mask, gateway, DNS server.
    t.network = {Ip("192.168.0.115"), Ip("255.255.255.0"), Ip("192.168.0.1"), Ip("8.8.8.8")};
    return t;
}

class NetConfigTest : public LoadedDialogTest<TFmNetConfig, &TFmNetConfig::LoadNetwork> {
protected:
    NetConfigTest() : LoadedDialogTest(NetTables()) {}
};

}  // namespace

TEST_F(NetConfigTest, ShowsTheFourAddressesDottedAndWritesThemBackUnchanged)
{
    EXPECT_EQ(form.windowTitle(), "Настройка сети");
    EXPECT_EQ(form.uiAddr->Text(), "192.168.0.115");
    EXPECT_EQ(form.uiMask->Text(), "255.255.255.0");
    EXPECT_EQ(form.uiGate->Text(), "192.168.0.1");
    EXPECT_EQ(form.uiDNS->Text(), "8.8.8.8");
    form.uiSave->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    const auto w = sim.Tables().network;
    EXPECT_EQ(w.address, Ip("192.168.0.115"));
    EXPECT_EQ(w.mask, Ip("255.255.255.0"));
    EXPECT_EQ(w.gateway, Ip("192.168.0.1"));
    EXPECT_EQ(w.dns, Ip("8.8.8.8"));
}

TEST_F(NetConfigTest, TakesWhatTheSocketsReadingTakesAndRefusesTheFirstFieldItDoesNot)
{
    struct Case { const char *addr, *mask, *gate, *dns; const char* message; const char* gateShown; };
    const Case cases[] = {
        {"10.0.0.2", "255.255.255.255", "10.0.0.1", "10.0.0.1", "Некорректное значение маски", nullptr},
        {"10.0.0.2", "255.0.0.0", "10.0.0.1", "", "Некорректное значение DNS сервера", nullptr},
        {"bad", "bad", "10.0.0.1", "10.0.0.1", "Некорректное значение IP адреса", nullptr},
        {"10.0.0.2", "255.0.0.0", "10.0.0.1.5", "1.1.1.1", "Некорректное значение шлюза", nullptr},
        {"010.0.0.1", "255.0.255.0", "10.1", "0x08080808", nullptr, "10.0.0.1"},   // octal, short and hexadecimal forms
    };
    for (const Case& c : cases) {
        messages.Clear();
        sim.ResetCalls();
        TypeInto(*form.uiAddr, c.addr);
        TypeInto(*form.uiMask, c.mask);
        TypeInto(*form.uiGate, c.gate);
        TypeInto(*form.uiDNS, c.dns);
        form.uiSave->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message ? c.message : "Выгрузка завершена"}) << c.addr;
        EXPECT_EQ(sim.Calls(Kind::Hello), c.message ? 0 : 1) << "a refused field opens no connection";
        EXPECT_EQ(form.uiMask->Text(), c.mask) << "the typed texts stay";
    }
    const auto w = sim.Tables().network;
    EXPECT_EQ(w.address, Ip("8.0.0.1"));
    EXPECT_EQ(w.mask, Ip("255.0.255.0"));
    EXPECT_EQ(w.gateway, Ip("10.0.0.1"));
    EXPECT_EQ(w.dns, Ip("8.8.8.8"));
    messages.Clear();
    // A reload replaces the typed forms with plain dotted decimal, so "10.1" comes back as
    // 10.0.0.1.
    form.uiLoad->click();
    EXPECT_EQ(form.uiGate->Text(), "10.0.0.1");
    EXPECT_EQ(form.uiAddr->Text(), "8.0.0.1");
}

TEST_F(NetConfigTest, FailuresShowTheirMessageCloseOnceAndKeepTheTypedTexts)
{
    struct Case { const char* what; bool refuse; Kind fault; bool save; std::string message; int openAtMessage; };
    const Case cases[] = {
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 1},
        {"read", false, Kind::ReadNetwork, false, "Ошибка загрузки данных 1004", 0},
        {"connection on save", true, Kind::Hello, true, "Ошибка подключения 1", 1},
        {"write", false, Kind::WriteNetwork, true, "Ошибка выгрузки данных 1004", 0},
    };
    TypeInto(*form.uiGate, "10.9.9.9");
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });
        ExpectOneFailure(c.message, c.openAtMessage, c.what);
        EXPECT_EQ(form.uiGate->Text(), "10.9.9.9") << c.what;
        // Even the failed write must leave the register's gateway as it was.
        EXPECT_EQ(sim.Tables().network.gateway, Ip("192.168.0.1")) << c.what;
    }
}
