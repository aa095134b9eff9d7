// "Обновить" in the connection settings dialog, between network namespaces of the test's own:
// the dialog works in the program namespace, the registers answer from theirs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "device/Fparams.h"
#include "device/Uparams.h"
#include "platform/ui/IPAddressEdit.h"
#include "platform/ui/Messages.h"
#include "tests/rtl/ScopedRestore.h"
#include "tests/discovery/TestNetwork.h"

namespace {

// Answers every probe that reaches UDP 8090 of its namespace with the same bytes.
class RawResponder {
public:
    RawResponder(const NetNamespace& ns, std::string reply) : reply_(std::move(reply)) {
        // A socket belongs to the network namespace it is created in and stays there, so the
        // switch is needed only while the constructor sets it up.
        InNamespace inside(ns);
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(8090);
        // Counts as bound only if the namespace was really entered. Otherwise the socket could
        // hold the port in the wrong network and the test would wait for replies in vain.
        bound_ = inside.entered() && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        // The loop polls without a timeout, so the destructor needs a descriptor of its own to
        // wake it.
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Started last, when both descriptors and the reply are in place for the thread to use.
        thread_ = std::thread([this] { Loop(); });
    }
    ~RawResponder() {
        // An eventfd takes exactly eight bytes, added to its counter. A nonzero counter makes it
        // readable and ends the loop.
        uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wake_, &one, sizeof one);
        // Joined before the descriptors are closed, so the thread never polls a closed or reused
        // number.
        thread_.join();
        ::close(fd_);
        ::close(wake_);
    }
    bool bound() const { return bound_; }

private:
    void Loop() {
        for (;;) {
            pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, POLLIN, 0}};
            // The wake descriptor is looked at first, so a stop request wins over a waiting probe.
            if (::poll(p, 2, -1) < 0 || (p[0].revents & POLLIN)) return;
            // The probe's content is dropped. Only the sender's address matters, as the reply goes
            // back there.
            char buf[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) continue;
            ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    std::string reply_;
    int fd_ = -1, wake_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

// The kestrel-sim program, started inside a namespace; stopped as a user stops it (SIGTERM).
class SimProgram {
public:
    SimProgram(const NetNamespace& ns, std::vector<std::string> args) {
        int out[2];
        // On failure pid_ and out_ keep their defaults, Stop returns -1 and FirstLine gives an
        // empty string.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> all{KX_SIM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers refer into the strings of all, which must not change afterwards. Building
        // the list before fork leaves the child with nothing but system calls until it runs the
        // program.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child alone changes namespace, so the test process stays where it is. Both pipe
            // ends close on exec, but the copy made on standard output does not, and the program
            // writes there. A failure leaves through _exit, which skips the exit handlers and
            // buffers inherited from the test.
            if (::setns(ns.fd(), CLONE_NEWNET) != 0 || ::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // With the write end closed in the parent, the end of the program also ends the pipe, so
        // FirstLine does not wait on a dead child.
        out_ = out[0];
    }
    ~SimProgram() {
        Stop();
        if (out_ >= 0) ::close(out_);
    }
    // The first line the program prints ("kestrel-sim listening on ..."), or "" within 10 s.
    std::string FirstLine() {
        std::string line;
        char c;
        // Reading one byte at a time stops right at the line feed and leaves later output in the
        // pipe. If the pipe ends or stays silent, the part read so far is returned.
        pollfd p{out_, POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The exit status after SIGTERM, -1 when it did not end normally.
    int Stop() {
        // Covers a failed start and a second call. The destructor calls Stop again after a test
        // has already done so.
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process has been collected and its number may be reused, so it must not be signalled
        // again.
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
};

// Each test builds its own set of namespaces and runs the dialog in the program's one. Scan times
// and device settings are global, so they are set before a test and restored after it.
class DiscoveryDialog : public testing::Test {
protected:
    // Long enough for every reply in the test network, short enough for a quick suite.
    static constexpr ScanTiming Timing{1000, 50};

    void SetUp() override {
        SKIP_UNLESS_PRIVATE_NETWORK();
        SetScanTimingForTesting(Timing);
        DeviceAddress = "192.168.0.115";   // the default, as text for the address field: nothing is sent to it
        DevicePort = 8080;
        ASSERT_TRUE(net_.Build());
    }
    // Googletest calls this even when SetUp skipped or failed, so it must not depend on the
    // network having been built.
    void TearDown() override {
        SetScanTimingForTesting(ScanTiming{});
        // Dialogs are local to the test bodies and gone by now, so an endpoint still open means
        // that one was not closed.
        EXPECT_EQ(_qv_udp_openendpoints(), 0);
    }
    // Presses "Обновить" and lets the dialog run until its discovery has finished.
    static void Scan(TFmParams& d) {
        // The assertions here return from Scan only, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        d.uiRefreshBtn->click();
        ASSERT_NE(d.ScanHandle, 0u);
        EXPECT_TRUE(d.Timer1->isActive());
        // Most tests never show the dialog, so isVisible would be false throughout. isHidden tells
        // whether the bar itself was hidden.
        EXPECT_FALSE(d.uiProgressBar->isHidden());
        // Waiting this way keeps the event loop running, which the timer needs to tick. The handle
        // returns to 0 when the scan is over, normally after about one second; 20 seconds is only
        // the limit for a slow machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ScanHandle == 0; }, 20000));
        EXPECT_FALSE(d.Timer1->isActive());
        EXPECT_TRUE(d.uiProgressBar->isHidden());
    }
    static std::vector<std::string> ItemTexts(const TFmParams& d) {
        std::vector<std::string> texts;
        for (int i = 0; i < d.uiDeviceList->count(); ++i) texts.push_back(d.uiDeviceList->itemText(i).toStdString());
        return texts;
    }
    // Replies arrive in no fixed order. Sorting makes the comparison independent of it, and a
    // register listed twice would still show.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Only text for the dialog's address field: the discovery probes broadcast addresses of the
    // test's own namespaces and nothing connects to the device address.
    ScopedRestore<String> savedAddress_{DeviceAddress};
    // Taken when the fixture is constructed, so before SetUp assigns its own port.
    ScopedRestore<int> savedPort_{DevicePort};
    TestNetwork net_;
};

TEST_F(DiscoveryDialog, OneRegisterIsListedAndSelectedWhenTheAddressFieldHoldsIt) {
    ASSERT_TRUE(net_.StartRegister(0, "12345", "00:11:22:33:44:55"));
    ASSERT_TRUE(net_.WaitUntilRegistersReachable());
    InNamespace inside(net_.Program());
    ASSERT_TRUE(inside.entered());
    ScopedMessageRecorder rec;
    // Assigned before the dialog is created, because the dialog's address field starts from this
    // value.
    DeviceAddress = "10.77.0.10";
    TFmParams d(nullptr);
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(ItemTexts(d), std::vector<std::string>{"10.77.0.10 (12345)"});
    EXPECT_EQ(d.uiDeviceList->currentIndex(), 0);
    // The item carries the whole reply, so number and MAC address remain available beside the text
    // shown.
    const DeviceInfo* device = TFmParams::ItemDevice(*d.uiDeviceList, 0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Number, "12345");
    EXPECT_EQ(device->MacAddress, "00:11:22:33:44:55");
    EXPECT_EQ(device->Address, "10.77.0.10");

    d.uiAddrEdit->SetText("10.77.0.99");   // no register there: nothing selected after the next scan
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(d.uiDeviceList->count(), 1);
    EXPECT_EQ(d.uiDeviceList->currentIndex(), -1);
    EXPECT_TRUE(rec.Texts().empty());
}

TEST_F(DiscoveryDialog, SeveralRegistersAreListedAndPickingOneFillsTheAddressField) {
    ASSERT_TRUE(net_.StartRegister(0, "101", "00-1A-2B-3C-4D-5E"));
    // The separators are mixed on purpose, and letter case as well; such a reply must still be
    // listed.
    ASSERT_TRUE(net_.StartRegister(1, "202", "0a:0B-0c:0D-0e:0F"));
    ASSERT_TRUE(net_.StartRegister(2, "303", "FF:FF:FF:FF:FF:FF"));
    ASSERT_TRUE(net_.WaitUntilRegistersReachable());
    InNamespace inside(net_.Program());
    TFmParams d(nullptr);
    // The keyboard steps further down need a window that is really on screen to take the focus.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Differs from the configured 8080, so the later check can show that picking a device changes
    // the address and leaves a typed port alone.
    d.uiPortEdit->setText("9000");
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(Sorted(ItemTexts(d)), (std::vector<std::string>{"10.77.0.10 (101)", "10.77.0.11 (202)", "10.77.0.12 (303)"}));
    EXPECT_EQ(d.uiDeviceList->currentIndex(), -1);   // the address field names none of them

    // The user picks the second item from the keyboard.
    d.uiDeviceList->setFocus();
    // With nothing selected the first press reaches item 0 and the second item 1.
    QTest::keyClick(d.uiDeviceList, Qt::Key_Down);
    QTest::keyClick(d.uiDeviceList, Qt::Key_Down);
    ASSERT_EQ(d.uiDeviceList->currentIndex(), 1);
    // Which register is second depends on the order of arrival, so the expected address is taken
    // from the item.
    const DeviceInfo* picked = TFmParams::ItemDevice(*d.uiDeviceList, 1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(d.uiAddrEdit->Text().toStdString(), picked->Address);
    EXPECT_EQ(d.uiPortEdit->text(), "9000");
    EXPECT_EQ(DeviceAddress, "192.168.0.115");   // nothing taken over before "Записать"
}

TEST_F(DiscoveryDialog, TheSimulatorProgramAnswersWithTheNumberAndMacItIsGiven) {
    ASSERT_TRUE(net_.AddRegister(0));   // its listener makes the namespace reachable; the program answers the probe
    SimProgram sim(net_.Register(0), {"--address", "10.77.0.10", "--port", "0", "--allow-lan", "--discovery-port", "8090",
                                      "--number", "4242", "--mac", "0A-0B-0C-0D-0E-0F"});
    // Waiting for this line holds the scan back until the program has started. The comparison
    // stops before the port number, which the test does not fix.
    EXPECT_EQ(sim.FirstLine().rfind("kestrel-sim listening on 10.77.0.10:", 0), 0u);
    ASSERT_TRUE(net_.WaitUntilRegistersReachable());
    InNamespace inside(net_.Program());
    TFmParams d(nullptr);
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(ItemTexts(d), std::vector<std::string>{"10.77.0.10 (4242)"});
    const DeviceInfo* device = TFmParams::ItemDevice(*d.uiDeviceList, 0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->MacAddress, "0A-0B-0C-0D-0E-0F");
    // Zero means that the program handled SIGTERM and exited by itself. Being killed by the signal
    // would give -1.
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(DiscoveryDialog, OnlyRepliesInTheRegistersLineFormAreListed) {
    struct Case { const char* reply; bool listed; };
    const Case cases[] = {
        {"11 00:11:22:33:44:55 10.77.0.10", true},      // no final line feed
        {"12 00:11:22:33:44:55 10.77.0.11\r\n", false},  // CR LF
        {"13  00:11:22:33:44:55 10.77.0.12\n", false},   // two blanks
        {"14 00-11:22-33:44-55 10.77.0.13\n", true},
    };
    // Held by pointer because each responder's thread uses the object's address, so it must not
    // move when the vector grows.
    std::vector<std::unique_ptr<RawResponder>> responders;
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(net_.AddRegister(i));
        responders.push_back(std::make_unique<RawResponder>(net_.Register(i), cases[i].reply));
        ASSERT_TRUE(responders.back()->bound());
        if (cases[i].listed) expected.push_back("10.77.0." + std::to_string(10 + i) + " (" + std::to_string(11 + i) + ")");
    }
    ASSERT_TRUE(net_.WaitUntilRegistersReachable());
    InNamespace inside(net_.Program());
    TFmParams d(nullptr);
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(Sorted(ItemTexts(d)), expected);
}

TEST_F(DiscoveryDialog, SecondScanKeepsNoItemOfTheFirst) {
    ASSERT_TRUE(net_.StartRegister(0, "1", "00:00:00:00:00:01"));
    KestrelSimulator* second = net_.StartRegister(1, "2", "00:00:00:00:00:02");
    ASSERT_TRUE(second);
    ASSERT_TRUE(net_.WaitUntilRegistersReachable());
    InNamespace inside(net_.Program());
    TFmParams d(nullptr);
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(Sorted(ItemTexts(d)), (std::vector<std::string>{"10.77.0.10 (1)", "10.77.0.11 (2)"}));
    // The second register stays in the network and merely stops answering, so its item can
    // disappear only if the new scan starts from an empty list.
    second->StopDiscovery();
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(ItemTexts(d), std::vector<std::string>{"10.77.0.10 (1)"});
}

TEST_F(DiscoveryDialog, WithoutASuitableInterfaceTheWaitRunsAndTheListEmpties) {
    NetNamespace loopbackOnly;
    // Declared after the namespace and before the dialog, so the dialog is destroyed while the
    // thread is still inside.
    InNamespace inside(loopbackOnly);
    ASSERT_TRUE(inside.entered());
    TFmParams d(nullptr);
    // A leftover item makes the final count meaningful, since the list would otherwise be empty
    // from the start.
    TComboDeviceItems(*d.uiDeviceList).AddObject("10.0.0.5 (5)", std::make_unique<DeviceInfo>(DeviceInfo{"5", "", "10.0.0.5"}));
    // With nowhere to send a probe the dialog still goes through the full wait, as the checks
    // inside Scan require.
    ASSERT_NO_FATAL_FAILURE(Scan(d));
    EXPECT_EQ(d.uiDeviceList->count(), 0);
}

TEST_F(DiscoveryDialog, PortAlreadyTakenHasNoVisibleEffect) {
    ASSERT_TRUE(net_.StartRegister(0, "12345", "00:11:22:33:44:55"));
    InNamespace inside(net_.Program());
    const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8090);
    // Takes the port the discovery needs, in the same namespace, so that opening its endpoint
    // fails.
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ScopedMessageRecorder rec;
    TFmParams d(nullptr);
    TComboDeviceItems(*d.uiDeviceList).AddObject("10.0.0.5 (5)", std::make_unique<DeviceInfo>(DeviceInfo{"5", "", "10.0.0.5"}));
    // Clicked directly because Scan insists on a started discovery, and here none may start.
    d.uiRefreshBtn->click();
    EXPECT_EQ(d.ScanHandle, 0u);
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_TRUE(d.uiProgressBar->isHidden());
    // The old item survives: a scan that cannot start leaves the list alone, unlike one that runs
    // and finds nothing.
    EXPECT_EQ(ItemTexts(d), std::vector<std::string>{"10.0.0.5 (5)"});
    EXPECT_TRUE(rec.Texts().empty());
    EXPECT_EQ(_qv_udp_openendpoints(), 0);
    ::close(other);
}

TEST_F(DiscoveryDialog, BarCountsDownTheWaitAndAPressWhileWaitingIsIgnored) {
    InNamespace inside(net_.Program());
    TFmParams d(nullptr);
    d.uiRefreshBtn->click();
    const qv_udp_handle pending = d.ScanHandle;
    ASSERT_NE(pending, 0u);
    EXPECT_EQ(d.uiProgressBar->maximum(), Timing.wait);
    EXPECT_EQ(d.uiProgressBar->value(), 0);
    // The second press must neither restart the wait nor open another endpoint, so the handle
    // stays the same and the count stays at one.
    d.uiRefreshBtn->click();
    EXPECT_EQ(d.ScanHandle, pending);
    EXPECT_EQ(_qv_udp_openendpoints(), 1);
    // Before the last tick the bar has made every step but one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.ScanTimeLeft <= Timing.step; }, 20000));
    // With a wait of 1000 and a step of 50 the bar stands at 950 while the last 50 remain.
    EXPECT_EQ(d.uiProgressBar->value(), Timing.wait - Timing.step);
    EXPECT_FALSE(d.uiProgressBar->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.ScanHandle == 0; }, 20000));
    EXPECT_EQ(_qv_udp_close(pending), QVIP_E_BAD_HANDLE);   // closed by the scan, once
}

TEST_F(DiscoveryDialog, ClosingWhileWaitingStopsTheTimerAndClosesTheEndpoint) {
    ASSERT_TRUE(net_.StartRegister(0, "12345", "00:11:22:33:44:55"));
    InNamespace inside(net_.Program());
    ScopedMessageRecorder rec;
    // Neither starting value is a valid outcome, so a hook that never ran would fail the checks
    // after the block.
    int result = -1;
    qv_udp_handle pending = 0;
    {
        TFmParams d(nullptr);
        // The hook plays the user's part while ShowModal runs: it starts a scan, waits and closes
        // the dialog.
        TForm::ScopedModalHook hook([&](TForm& f) {
            auto& dialog = static_cast<TFmParams&>(f);
            dialog.uiRefreshBtn->click();
            pending = dialog.ScanHandle;
            // Lets at least three ticks pass, down to 850 of 1000, so the dialog closes in the
            // middle of a running countdown.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.ScanTimeLeft <= Timing.wait - 3 * Timing.step; }, 20000));
            dialog.uiCloseBtn->click();
        });
        result = d.ShowModal();
        // Closing alone does not end the scan. Destroying the dialog at the end of this block
        // does, which is why the endpoint checks come after it.
        EXPECT_TRUE(d.Timer1->isActive());   // still waiting when the dialog closed
    }
    EXPECT_EQ(result, mrClose);
    ASSERT_NE(pending, 0u);
    EXPECT_EQ(_qv_udp_openendpoints(), 0);
    EXPECT_EQ(_qv_udp_close(pending), QVIP_E_BAD_HANDLE);
    // The port is free again, and no tick of the destroyed dialog runs any more.
    qv_udp_handle again = _qv_udp_open(8090);
    // Opening the same port again succeeds only if the dialog's endpoint has really let go of it.
    EXPECT_EQ(_qv_udp_getlasterror(again), QVIP_OK);
    _qv_udp_close(again);
    // Runs the event loop for three more steps, time enough for a leftover tick to show itself.
    QTest::qWait(3 * Timing.step);
    EXPECT_TRUE(rec.Texts().empty());
}

}  // namespace
