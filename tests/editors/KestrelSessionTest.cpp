/*
 * Checks connection objects against a simulated register on the loopback address, and the helpers
 * that move text in and out of fixed-size buffers. Each session test gets its own running
 * simulator, opens a session on its port, and judges it by its state, its error code and whether a
 * raw library call through its handle succeeds. The buffer test needs no simulator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "sim/KestrelSimulator.h"

namespace {

class KestrelSessionTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to connect
    // to a simulator that did not start.
    void SetUp() override { ASSERT_TRUE(sim.Start()) << sim.error(); }
    KestrelSimulator sim;
};

}  // namespace

TEST_F(KestrelSessionTest, OpensAConnectionThatCarriesCalls)
{
    KestrelSession s("127.0.0.1", sim.port());
    ASSERT_TRUE(s.connected());
    EXPECT_EQ(s.error(), 0);
    KestrelDeptList depts(KestrelDeptSlots);
    EXPECT_EQ(_qv_kestrel_read_depts(s.handle(), depts.items), 0);
    EXPECT_EQ(sim.Calls(KestrelSimulator::Kind::ReadDepts), 1);
}

TEST_F(KestrelSessionTest, PassesOnlyTheLow16BitsOfThePort)
{
    // Adding 65536 changes only bits above the low 16: port 40000 would become 105536, which cut
    // to 16 bits is 40000 again.
    KestrelSession s("127.0.0.1", int(sim.port()) + 65536);
    EXPECT_TRUE(s.connected()) << s.error();
}

TEST_F(KestrelSessionTest, ReportsTheLibrarysErrorWhenNothingAnswers)
{
    sim.SetRefuseConnections(true);
    KestrelSession s("127.0.0.1", sim.port());
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(s.error(), KESTREL_E_REFUSED);
    KestrelSession bad("not an address", sim.port());
    EXPECT_FALSE(bad.connected());
    EXPECT_NE(bad.error(), 0);
}

TEST_F(KestrelSessionTest, ExplicitCloseEndsTheConnectionAndTheDestructorClosesNothingMore)
{
    KestrelDeptList depts(KestrelDeptSlots);
    // Held by pointer so that the test can destroy it at a chosen moment, after the second session
    // is open.
    auto first = std::make_unique<KestrelSession>("127.0.0.1", sim.port());
    ASSERT_TRUE(first->connected());
    first->close();
    EXPECT_TRUE(first->closed());
    EXPECT_FALSE(first->connected());
    EXPECT_NE(_qv_kestrel_read_depts(first->handle(), depts.items), 0);
    first->close();

    // a second close of the first handle must not reach a connection opened after it
    KestrelSession second("127.0.0.1", sim.port());
    ASSERT_TRUE(second.connected());
    first.reset();
    EXPECT_EQ(_qv_kestrel_read_depts(second.handle(), depts.items), 0);
}

TEST(DeviceTextBuffers, CopiesStayWithinTheBufferAndStopAtItsEnd)
{
    std::vector<char> buffer(KestrelTextBufferSize, 'x');
    EXPECT_EQ(TakeDeviceText(buffer.data()).size(), size_t(KestrelTextBufferSize));   // no terminator: all of it
    EXPECT_EQ(TakeDeviceText(nullptr), "");

    struct Case { size_t length; size_t kept; };
    const Case cases[] = {{0, 0}, {12, 12}, {KestrelTextBufferSize - 1, KestrelTextBufferSize - 1},
                          {KestrelTextBufferSize, KestrelTextBufferSize - 1}, {5000, KestrelTextBufferSize - 1}};
    for (const Case& c : cases) {
        // The 16 extra '#' bytes reveal a write past the buffer's end, which the text read back
        // could not show.
        std::vector<char> guarded(KestrelTextBufferSize + 16, '#');
        const std::string text(c.length, 'a');
        PutDeviceText(guarded.data(), text);
        EXPECT_EQ(TakeDeviceText(guarded.data()), std::string(c.kept, 'a')) << c.length;
        // The whole rest of the buffer must be zero, not just one terminator: a text of 12 leaves
        // zeros from index 12 to the last byte.
        for (size_t i = c.kept; i < size_t(KestrelTextBufferSize); ++i) ASSERT_EQ(guarded[i], '\0') << c.length << " at " << i;
        for (size_t i = KestrelTextBufferSize; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], '#') << c.length << " at " << i;
    }
    PutDeviceText(nullptr, "ignored");
}
