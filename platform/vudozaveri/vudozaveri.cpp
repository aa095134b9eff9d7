/*
 * Keeps byte queues in one process-wide table and hands callers integer handles instead of
 * pointers. Each call takes the table's lock, looks its handle up and works on the ring while
 * still holding the lock, so calls from several threads run one after another. The entry points
 * check arguments and lengths; the ring itself relies on those checks.
 */
#include "platform/vudozaveri/vudozaveri.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A ring of exactly `capacity` bytes: `head` is the oldest byte, `used` bytes follow it cyclically.
struct Ring {
    std::vector<unsigned char> bytes;
    size_t head = 0;
    size_t used = 0;

    explicit Ring(size_t capacity) : bytes(capacity) {}
    size_t capacity() const { return bytes.size(); }
    size_t free() const { return capacity() - used; }

    // Needs n <= free(). Capacity 8, head 6, used 1: tail is 7, so pushing 3 bytes puts one at
    // index 7 and two at the start.
    void push(const unsigned char* src, size_t n)
    {
        size_t tail = (head + used) % capacity();
        const size_t first = std::min(n, capacity() - tail);
        std::memcpy(bytes.data() + tail, src, first);
        std::memcpy(bytes.data(), src + first, n - first);
        used += n;
    }

    // Needs n <= used. A null `dest` drops the bytes without copying, which is how discarding
    // works.
    void pop(unsigned char* dest, size_t n)
    {
        const size_t first = std::min(n, capacity() - head);
        if (dest) {
            std::memcpy(dest, bytes.data() + head, first);
            std::memcpy(dest + first, bytes.data(), n - first);
        }
        head = (head + n) % capacity();
        used -= n;
        // An empty ring restarts at index 0, so the next push is one unbroken copy.
        if (used == 0) head = 0;
    }
};

constexpr int ModeFifo = 1;

// `lock` guards both `rings` and `last`; nextHandle and find don't take it themselves, so their
// callers must hold it.
struct Table {
    std::mutex lock;
    std::map<qv_buf_handle, std::unique_ptr<Ring>> rings;
    qv_buf_handle last = 0;

    // Counts upward and skips 0, negatives and any handle still open, so a closed handle is not reissued soon.
    qv_buf_handle nextHandle()
    {
        do {
            // Going back to 1 at the top avoids signed overflow and keeps handles positive.
            last = last == INT32_MAX ? 1 : last + 1;
        } while (rings.count(last) != 0);
        return last;
    }

    // The ring stays owned by the map: the pointer holds only until its handle is closed, so use
    // it under the same lock.
    Ring* find(qv_buf_handle h)
    {
        const auto it = rings.find(h);
        return it == rings.end() ? nullptr : it->second.get();
    }
};

Table& table()
{
    static Table t;
    return t;
}

}  // namespace

extern "C" {

qv_buf_handle _qv_buf_open(int mode, int capacity)
{
    if (mode != ModeFifo || capacity <= 0) return 0;
    // Allocated before the lock is taken, so a large buffer doesn't hold up other queues.
    auto ring = std::make_unique<Ring>(static_cast<size_t>(capacity));
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const qv_buf_handle h = t.nextHandle();
    t.rings.emplace(h, std::move(ring));
    return h;
}

int _qv_buf_close(qv_buf_handle handle)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Erasing frees the ring with any bytes still in it; closing the same handle again gives -1.
    return t.rings.erase(handle) == 1 ? 0 : -1;
}

int _qv_buf_add(qv_buf_handle handle, const void* data, int length)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Ring* r = t.find(handle);
    if (!r || length < 0 || (length > 0 && !data)) return -1;
    const auto n = static_cast<size_t>(length);
    // A full queue and an empty request both return 0; only a bad call is negative.
    if (n > r->free() || n == 0) return 0;
    r->push(static_cast<const unsigned char*>(data), n);
    return length;
}

int _qv_buf_get(qv_buf_handle handle, void* dest, int length, int /*flag*/)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Ring* r = t.find(handle);
    if (!r || length < 0 || (length > 0 && !dest)) return -1;
    const size_t n = std::min(static_cast<size_t>(length), r->used);
    if (n > 0) r->pop(static_cast<unsigned char*>(dest), n);
    return static_cast<int>(n);
}

unsigned _qv_buf_getused(qv_buf_handle handle)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Ring* r = t.find(handle);
    // An unknown handle reads as 0, the same as an empty queue.
    return r ? static_cast<unsigned>(r->used) : 0u;
}

unsigned _qv_buf_getfree(qv_buf_handle handle)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Ring* r = t.find(handle);
    return r ? static_cast<unsigned>(r->free()) : 0u;
}

int _qv_buf_discard(qv_buf_handle handle, int length)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Ring* r = t.find(handle);
    if (!r || length < 0) return -1;
    const size_t n = std::min(static_cast<size_t>(length), r->used);
    if (n > 0) r->pop(nullptr, n);
    return static_cast<int>(n);
}

}
