/*
 * Exercises the _qv_buf_* calls, a byte queue of fixed capacity reached through integer handles.
 * Bytes enter with an add that takes a whole block or nothing, and leave in order through a get or
 * a discard that settles for what is held. Used and free counts must sum to the capacity at each
 * point. The first test and the handle tests open and close queues directly; the others use a
 * small wrapper that closes its queue when the test ends, even after a failed ASSERT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/kestrel/KestrelGoods.h"
#include "platform/vudozaveri/vudozaveri.h"

namespace {

// Opens a queue for one test and closes it at the end.
struct Queue {
    // The result of the open is not checked, so pass a capacity above zero. Hand a Queue on by
    // reference: a copy would hold the same handle and close it twice.
    qv_buf_handle h;
    explicit Queue(int capacity) : h(_qv_buf_open(1, capacity)) {}
    ~Queue() { _qv_buf_close(h); }
    unsigned used() const { return _qv_buf_getused(h); }
    unsigned room() const { return _qv_buf_getfree(h); }
};

// Reads up to n bytes and returns just the bytes delivered. A refusal (-1) is clamped to 0 and so
// looks like an empty queue; n must not be negative.
std::string Get(const Queue& q, int n)
{
    std::string out(static_cast<size_t>(n), '#');
    const int got = _qv_buf_get(q.h, out.data(), n, 1);
    out.resize(static_cast<size_t>(std::max(got, 0)));
    return out;
}

}  // namespace

TEST(ByteQueue, OpenAcceptsOnlyModeOneAndAPositiveCapacity)
{
    struct Case { int mode; int capacity; bool opens; };
    const Case cases[] = {{1, 64000, true}, {1, 1, true}, {0, 64000, false}, {2, 64000, false}, {-1, 64000, false},
                          {1, 0, false}, {1, -5, false}};
    for (const auto& c : cases) {
        const qv_buf_handle h = _qv_buf_open(c.mode, c.capacity);
        EXPECT_EQ(h != 0, c.opens) << c.mode << " " << c.capacity;
        if (h != 0) {
            EXPECT_EQ(_qv_buf_getused(h), 0u);
            EXPECT_EQ(_qv_buf_getfree(h), static_cast<unsigned>(c.capacity));
            EXPECT_EQ(_qv_buf_close(h), 0);
        }
    }
}

TEST(ByteQueue, KeepsOrderAcrossTheWrapAround)
{
    Queue q(10);
    EXPECT_EQ(_qv_buf_add(q.h, "abcdefgh", 8), 8);
    EXPECT_EQ(Get(q, 6), "abcdef");
    // Two bytes are held at offsets 6 and 7, so this write starts at 8: two bytes fill the end and
    // four go to the front. That makes 2 + 6 = 8 held and 2 free.
    EXPECT_EQ(_qv_buf_add(q.h, "ijklmn", 6), 6);   // runs past the end of the ring
    EXPECT_EQ(q.used() + q.room(), 10u);
    EXPECT_EQ(q.used(), 8u);
    EXPECT_EQ(Get(q, 8), "ghijklmn");
    EXPECT_EQ(q.used(), 0u);
}

TEST(ByteQueue, BehavesLikeAFifoUnderARandomMixOfCalls)
{
    constexpr int capacity = 97;   // odd, so the cuts land everywhere in the ring
    Queue q(capacity);
    std::deque<char> model;
    // The fixed seed repeats the same sequence of calls in each run, so a failure printed with its
    // step can be reproduced.
    std::mt19937 rng(12345);
    char next = 0;
    for (int step = 0; step < 20000; ++step) {
        const int op = static_cast<int>(rng() % 3);
        const int n = static_cast<int>(rng() % 60);
        if (op == 0) {
            std::vector<char> data(static_cast<size_t>(n));
            // The values keep counting up across adds and wrap within a char, so a lost, repeated
            // or swapped byte shows up against the model.
            for (char& c : data) c = next++;
            // The model never grows past the capacity, so this unsigned subtraction cannot wrap.
            // With 60 bytes held there is room for 37: a block of 40 must return 0 and store none
            // of it.
            const bool fits = static_cast<size_t>(n) <= capacity - model.size();
            ASSERT_EQ(_qv_buf_add(q.h, data.data(), n), fits ? n : 0) << step;
            if (fits) model.insert(model.end(), data.begin(), data.end());
        } else if (op == 1) {
            // The extra byte gives the check below a '#' to look at even when all n bytes are
            // delivered.
            std::vector<char> dest(static_cast<size_t>(n) + 1, '#');
            const int expect = std::min<int>(n, static_cast<int>(model.size()));
            ASSERT_EQ(_qv_buf_get(q.h, dest.data(), n, 1), expect) << step;
            ASSERT_TRUE(std::equal(dest.begin(), dest.begin() + expect, model.begin())) << step;
            ASSERT_EQ(dest[static_cast<size_t>(expect)], '#') << "nothing is written past the bytes copied";
            model.erase(model.begin(), model.begin() + expect);
        } else {
            const int expect = std::min<int>(n, static_cast<int>(model.size()));
            ASSERT_EQ(_qv_buf_discard(q.h, n), expect) << step;
            model.erase(model.begin(), model.begin() + expect);
        }
        ASSERT_EQ(q.used(), model.size()) << step;
        ASSERT_EQ(q.used() + q.room(), static_cast<unsigned>(capacity)) << step;
    }
}

TEST(ByteQueue, HoldsExactlyTwoThousandGoodsRecords)
{
    // The room can reach exactly 0 below only if this size equals the slot count times the record
    // size, so a change to the record layout must keep the constants in step.
    Queue q(KestrelGoodsQueueBytes);
    constexpr int size = static_cast<int>(sizeof(_KestrelGoodsItem));
    _KestrelGoodsItem item {};
    for (int i = 0; i < KestrelGoodsSlots; ++i) {
        item.number = static_cast<int16_t>(i);
        ASSERT_EQ(_qv_buf_add(q.h, &item, size), size) << i;
    }
    EXPECT_EQ(q.room(), 0u);
    // A number that no stored record carries, so it would stand out in the read loop if the
    // refused add had left anything behind.
    item.number = 9999;
    EXPECT_EQ(_qv_buf_add(q.h, &item, size), 0) << "the 2001st record adds nothing";
    EXPECT_EQ(q.used(), static_cast<unsigned>(KestrelGoodsQueueBytes));
    for (int i = 0; i < KestrelGoodsSlots; ++i) {
        _KestrelGoodsItem out {};
        ASSERT_EQ(_qv_buf_get(q.h, &out, size, 1), size);
        ASSERT_EQ(out.number, i);
    }
    EXPECT_EQ(q.room(), static_cast<unsigned>(KestrelGoodsQueueBytes));
}

TEST(ByteQueue, GetOfMoreThanHeldCopiesWhatIsHeld)
{
    Queue q(16);
    _qv_buf_add(q.h, "xyz", 3);
    std::string dest(10, '#');
    EXPECT_EQ(_qv_buf_get(q.h, dest.data(), 10, 1), 3);
    EXPECT_EQ(dest, "xyz#######");
    EXPECT_EQ(_qv_buf_get(q.h, dest.data(), 10, 1), 0);
    _qv_buf_add(q.h, "abc", 3);
    // A discard larger than the content empties the queue and reports the 3 bytes really dropped,
    // not the 100 asked for.
    EXPECT_EQ(_qv_buf_discard(q.h, 100), 3);
    EXPECT_EQ(q.room(), 16u);
}

TEST(ByteQueue, BadHandlesAndNegativeLengthsAreHarmless)
{
    Queue q(8);
    _qv_buf_add(q.h, "ab", 2);
    char buf[4] = {};
    EXPECT_EQ(_qv_buf_add(q.h, "abc", -1), -1);
    EXPECT_EQ(_qv_buf_get(q.h, buf, -1, 1), -1);
    EXPECT_EQ(_qv_buf_discard(q.h, -1), -1);
    EXPECT_EQ(_qv_buf_add(q.h, nullptr, 3), -1);
    EXPECT_EQ(_qv_buf_get(q.h, nullptr, 3, 1), -1);
    // A zero length is a valid request that moves nothing, hence 0 and not the -1 of a refusal.
    EXPECT_EQ(_qv_buf_add(q.h, "abc", 0), 0);
    EXPECT_EQ(q.used(), 2u) << "refused calls change nothing";

    // The last value must be a number that no open queue holds. The two counters are unsigned and
    // answer 0 for a bad handle, where the other calls answer -1.
    for (qv_buf_handle bad : {0, -1, q.h + 1000}) {
        EXPECT_EQ(_qv_buf_add(bad, "a", 1), -1);
        EXPECT_EQ(_qv_buf_get(bad, buf, 1, 1), -1);
        EXPECT_EQ(_qv_buf_discard(bad, 1), -1);
        EXPECT_EQ(_qv_buf_getused(bad), 0u);
        EXPECT_EQ(_qv_buf_getfree(bad), 0u);
        EXPECT_EQ(_qv_buf_close(bad), -1);
    }
}

TEST(ByteQueue, HandlesAreDistinctAndNotReusedAfterClose)
{
    const qv_buf_handle a = _qv_buf_open(1, 4);
    const qv_buf_handle b = _qv_buf_open(1, 4);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    _qv_buf_add(b, "bb", 2);
    EXPECT_EQ(_qv_buf_close(a), 0);
    EXPECT_EQ(_qv_buf_close(a), -1);
    EXPECT_EQ(_qv_buf_add(a, "a", 1), -1) << "a closed handle is dead";
    // Opened while a is closed and b is still open: the number must be new, or a stale copy of a
    // would reach this queue.
    const qv_buf_handle c = _qv_buf_open(1, 4);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(_qv_buf_getused(b), 2u) << "other queues are untouched";
    _qv_buf_close(b);
    _qv_buf_close(c);
}

TEST(ByteQueue, ConcurrentOpensGiveDistinctHandles)
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed around it.
    std::vector<std::vector<qv_buf_handle>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const qv_buf_handle h = _qv_buf_open(1, 32);
                got[static_cast<size_t>(t)].push_back(h);
                _qv_buf_add(h, "0123456789", 10);
            }
        });
    for (auto& th : pool) th.join();
    std::set<qv_buf_handle> all;
    for (const auto& v : got)
        for (qv_buf_handle h : v) {
            EXPECT_NE(h, 0);
            // If two opens had returned the same queue, both adds would fit in its 32 bytes and
            // the count would read 20.
            EXPECT_EQ(_qv_buf_getused(h), 10u);
            all.insert(h);
        }
    // The set drops duplicates, so a size of 8 * 200 = 1600 proves that the handles all differ.
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * perThread));
    for (qv_buf_handle h : all) EXPECT_EQ(_qv_buf_close(h), 0);
}
