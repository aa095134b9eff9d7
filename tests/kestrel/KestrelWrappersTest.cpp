// Record containers: every buffer their allocators make is there when built and released when destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "device/Ukestrelwrappers.h"
#include "tests/kestrel/KestrelTestSupport.h"

namespace {

// Looks at the whole buffer and not just up to the first zero, so `p` must point to at least
// KestrelTextBufferSize bytes.
bool AllZero(const char* p) { return std::all_of(p, p + KestrelTextBufferSize, [](char c) { return c == 0; }); }

// The containers own raw buffers. A copy would hold the same pointers, and both destructors would
// free them, so copying must not compile.
static_assert(!std::is_copy_constructible_v<KestrelDeptList> && !std::is_copy_assignable_v<KestrelDeptList>);
static_assert(!std::is_copy_constructible_v<KestrelOFDItem> && !std::is_copy_assignable_v<KestrelOFDItem>);
// Deleting a container through a pointer to a base type must still reach the destructor that frees
// the buffers.
static_assert(std::has_virtual_destructor_v<KestrelTaxList> && std::has_virtual_destructor_v<KestrelOFDItem>);

TEST(KestrelWrappersTest, FreshListsHaveZeroFilledTextBuffers) {
    KestrelDeptList depts(KestrelDeptSlots);
    KestrelTaxList taxes(KestrelTaxSlots);
    KestrelUserList users(KestrelUserSlots);
    ASSERT_EQ(depts.count, KestrelDeptSlots);
    ASSERT_EQ(taxes.count, KestrelTaxSlots);
    ASSERT_EQ(users.count, KestrelUserSlots);
    for (int i = 0; i < depts.count; ++i) EXPECT_TRUE(AllZero(depts.items[i].name)) << i;
    for (int i = 0; i < taxes.count; ++i) EXPECT_TRUE(AllZero(taxes.items[i].name)) << i;
    for (int i = 0; i < users.count; ++i) {
        EXPECT_TRUE(AllZero(users.items[i].barcode)) << i;
        EXPECT_TRUE(AllZero(users.items[i].name)) << i;
        // The two texts of a user need separate memory, or reading one would overwrite the other.
        EXPECT_NE(users.items[i].barcode, users.items[i].name);
    }
    // Each buffer is its own 2048 bytes: filling one to its end leaves its neighbours untouched.
    std::memset(depts.items[0].name, 'x', KestrelTextBufferSize);
    // Department 1 is checked after department 0 has been filled completely, with no terminating
    // zero, so an overlap between the two would show.
    EXPECT_TRUE(AllZero(depts.items[1].name));
}

TEST(KestrelWrappersTest, OfdItemGetsThreeSeparateBuffers) {
    KestrelOFDItem ofd;
    char* buffers[] = {ofd.item.address, ofd.item.site, ofd.item.inn};
    for (char* b : buffers) {
        ASSERT_NE(b, nullptr);
        std::memset(b, 'a', KestrelTextBufferSize);   // writable to the last byte
    }
    EXPECT_NE(buffers[0], buffers[1]);
    EXPECT_NE(buffers[1], buffers[2]);
}

// A deallocator sets each pointer it frees to null, which makes a second run harmless. The other
// records start out zeroed and were never allocated, so their deallocators must accept null
// pointers.
TEST(KestrelWrappersTest, DeallocatorsFreeWhatIsSetAndSkipNulls) {
    _KestrelUser u{};
    KestrelUserAllocator(&u);
    KestrelUserDeallocator(&u);
    EXPECT_EQ(u.barcode, nullptr);
    EXPECT_EQ(u.name, nullptr);
    KestrelUserDeallocator(&u);   // nothing left to free
    _KestrelOFD o{};
    KestrelOFDDeallocator(&o);
    _KestrelDept d{};
    KestrelDeptDeallocator(&d);
    _KestrelTax t{};
    KestrelTaxDeallocator(&t);
}

// A negative count is stored as 0, so loops up to `count` do nothing.
TEST(KestrelWrappersTest, ListsOfZeroOrNegativeCountHoldNothing) {
    KestrelDeptList none(0);
    KestrelTaxList negative(-3);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(negative.count, 0);
}

// A record with two buffers whose allocator runs out of memory between them on a chosen call.
struct TwoBuffers { char* first; char* second; };
// Buffers made minus buffers freed; 0 means that nothing leaked.
int liveBuffers = 0;
int allocatorCalls = 0;
// Which allocator call throws, counted from 1. With 0 the allocator never fails, since the counter
// is raised before it is compared.
int failOnCall = 0;
// On the failing call the first buffer exists and is counted, but `second` has not been assigned.
// Cleanup works only if the container nulled the record beforehand and also runs the deallocator
// on the record that failed.
void TwoBuffersAllocator(TwoBuffers* r) {
    r->first = new char[16];
    ++liveBuffers;
    if (++allocatorCalls == failOnCall) throw std::bad_alloc();
    r->second = new char[16];
    ++liveBuffers;
}
// Skips null pointers and lowers the counter only for real buffers, so a half-built record counts
// correctly.
void TwoBuffersDeallocator(TwoBuffers* r) {
    for (char** p : {&r->first, &r->second}) {
        if (!*p) continue;
        delete[] *p;
        *p = nullptr;
        --liveBuffers;
    }
}

TEST(KestrelWrappersTest, AContainerWhoseAllocatorFailsReleasesEveryBufferMadeSoFar) {
    using List = KestrelList<TwoBuffers, &TwoBuffersAllocator, &TwoBuffersDeallocator>;
    using Item = KestrelItem<TwoBuffers, &TwoBuffersAllocator, &TwoBuffersDeallocator>;
    struct Case { bool list; int count; int failOn; };
    // With five records failing on the third, calls 1 and 2 make four buffers and call 3 makes one
    // more before it throws, so five have to be released. The cases cover the first, a middle and
    // the last record, a list of one, and the single item.
    const Case cases[] = {{true, 5, 1}, {true, 5, 3}, {true, 5, 5}, {true, 1, 1}, {false, 1, 1}};
    for (const auto& c : cases) {
        liveBuffers = 0;
        allocatorCalls = 0;
        failOnCall = c.failOn;
        // The constructor throws, so no finished object is left for the test to destroy. The
        // buffers have to be released while the exception is on its way out.
        if (c.list) EXPECT_THROW(List list(c.count), std::bad_alloc) << c.count << " " << c.failOn;
        else EXPECT_THROW(Item item, std::bad_alloc);
        EXPECT_EQ(liveBuffers, 0) << (c.list ? "list " : "item ") << c.count << " records, failing on " << c.failOn;
    }
    liveBuffers = 0;
    failOnCall = 0;
    {
        List list(3);
        // Three records with two buffers each. This shows that the counter does move, so the zeros
        // above are meaningful.
        EXPECT_EQ(liveBuffers, 6);
    }
    EXPECT_EQ(liveBuffers, 0);
}

using KestrelWrappersSimTest = SimFixture;

// The suite runs under the leak checker: every buffer is released also after a failed read.
TEST_F(KestrelWrappersSimTest, ContainersReleaseTheirBuffersAfterSuccessAndFailure) {
    for (bool fail : {false, true}) {
        Conn c = Open();
        ASSERT_EQ(c.error(), 0);
        if (fail) {
            // Faults are counted per kind, so both can be queued now and each waits for its own
            // read.
            sim.InjectFault(kestrel::wire::Kind::ReadUsers, 1, KestrelSimulator::Fault::Malformed);
            sim.InjectFault(kestrel::wire::Kind::ReadOfd, 1, KestrelSimulator::Fault::Status);
        }
        // Created with new so that `delete` runs the virtual destructor, while the OFD item below
        // is destroyed by leaving its scope.
        auto* users = new KestrelUserList(KestrelUserSlots);   // a deleting destruction
        int e = _qv_kestrel_read_users(c.h(), users->items);
        // One check for both rounds: the read must fail exactly when a fault was injected.
        EXPECT_EQ(e != 0, fail);
        if (!fail) {
            EXPECT_EQ(std::string(users->items[0].name), sim.Tables().users[0].name);
        }
        delete users;

        // The malformed reply has ended the first connection, so the second read needs one of its
        // own to meet its own fault.
        Conn c2 = Open();
        KestrelOFDItem ofd;
        EXPECT_EQ(_qv_kestrel_read_ofd(c2.h(), &ofd.item) != 0, fail);
        if (!fail) {
            EXPECT_EQ(std::string(ofd.item.address), sim.Tables().ofd.address);
        }
    }
}

}  // namespace
