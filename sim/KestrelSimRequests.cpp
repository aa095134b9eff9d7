/*
 * Serves one register request: the payload is decoded by the layout of its kind, checked, and then
 * either answered from the tables or written into them. Reads encode straight into the reply,
 * while writes decode into temporaries first and touch the tables only when `apply` is set. A
 * malformed payload leaves through bad(); a well-formed request for a range outside a table sets
 * its own status and leaves through the common end, where the payload is cleared.
 */
#include "sim/KestrelSimRequests.h"

#include <array>
#include <type_traits>
#include <utility>

#include "platform/kestrel/libqvkestrel2.h"

namespace kestrel::sim {

using namespace kestrel::wire;

namespace {
// Takes a single record; the array overload below is more specialised and wins for tables, so
// store() can call GetAll for either.
void GetAll(Reader& r, auto& record) { Get(r, record); }
template <class T, size_t N>
void GetAll(Reader& r, std::array<T, N>& table) {
    // Elements are read in slot order with no count before them, so the payload must hold the full
    // table.
    for (auto& x : table) Get(r, x);
}
}  // namespace

Reply HandleRequest(KestrelSimTables& t, Kind kind, std::span<const uint8_t> payload, bool apply) {
    Reply rep;
    rep.payload.reserve(4096);   // most replies in one allocation
    Writer w(rep.payload);
    Reader r(payload);
    auto bad = [&rep] {
        rep.status = KESTREL_DEV_BAD_REQUEST;
        rep.payload.clear();
        return rep;
    };
    // Every request is decoded whole before anything changes.
    auto decoded = [&r] { return r.done(); };
    // A write replaces a table or record whole, and only once all of it has decoded.
    auto store = [&](auto& target) {
        // The temporary takes the target's own type, so a payload that breaks off halfway leaves
        // the old contents in place.
        std::remove_reference_t<decltype(target)> v{};
        GetAll(r, v);
        if (!decoded()) return false;
        // Without `apply` the result is still true, so the caller gets the same reply as for a
        // real write.
        if (apply) target = std::move(v);
        return true;
    };

    switch (kind) {
    case Kind::Hello:
        if (!decoded()) return bad();
        // The reply carries the number of goods slots, blank ones included.
        w.U16(static_cast<uint16_t>(t.goods.size()));
        break;
    case Kind::ReadDepts:
        if (!decoded()) return bad();
        for (const auto& v : t.depts) Put(w, v);
        break;
    case Kind::WriteDepts:
        if (!store(t.depts)) return bad();
        break;
    case Kind::ReadTaxes:
        if (!decoded()) return bad();
        for (const auto& v : t.taxes) Put(w, v);
        break;
    case Kind::WriteTaxes:
        if (!store(t.taxes)) return bad();
        break;
    case Kind::ReadUsers:
        if (!decoded()) return bad();
        for (const auto& v : t.users) Put(w, v);
        break;
    case Kind::WriteUsers:
        if (!store(t.users)) return bad();
        break;
    case Kind::ReadOfd:
        if (!decoded()) return bad();
        Put(w, t.ofd);
        break;
    case Kind::WriteOfd:
        if (!store(t.ofd)) return bad();
        break;
    case Kind::ReadUserCfg:
        if (!decoded()) return bad();
        Put(w, t.usercfg);
        break;
    case Kind::WriteUserCfg:
        if (!store(t.usercfg)) return bad();
        break;
    case Kind::ReadLimits:
        if (!decoded()) return bad();
        Put(w, t.limits);
        break;
    case Kind::WriteLimits:
        if (!store(t.limits)) return bad();
        break;
    case Kind::ReadOrgInfo:
        if (!decoded()) return bad();
        Put(w, t.org);
        break;
    case Kind::WriteOrgInfo:
        if (!store(t.org)) return bad();
        break;
    case Kind::ReadHeader:
    case Kind::ReadFooter:
        if (!decoded()) return bad();
        w.Text(kind == Kind::ReadHeader ? t.header : t.footer);
        break;
    case Kind::WriteHeader:
    case Kind::WriteFooter: {
        // Header and footer are plain strings read with Text(), so they bypass store() but keep
        // its order: decode, check, then move.
        std::string v = r.Text();
        if (!decoded()) return bad();
        if (apply) (kind == Kind::WriteHeader ? t.header : t.footer) = std::move(v);
        break;
    }
    case Kind::ReadNetwork:
        if (!decoded()) return bad();
        Put(w, t.network);
        break;
    case Kind::WriteNetwork:
        if (!store(t.network)) return bad();
        break;
    case Kind::EraseGoods:
        if (!decoded()) return bad();
        if (apply) t.EraseGoods();
        break;
    case Kind::ReadGoods: {
        GoodsRange range;
        Get(r, range);
        if (!decoded() || range.count > MaxGoodsPerFrame) return bad();
        // A range may end exactly at the table's end; one slot further is out of range.
        if (size_t{range.first} + range.count > t.goods.size()) {
            rep.status = KESTREL_DEV_OUT_OF_RANGE;
            break;
        }
        for (uint16_t i = 0; i < range.count; ++i) Put(w, t.goods[range.first + i]);
        break;
    }
    case Kind::WriteGoods: {
        GoodsRange range;
        Get(r, range);
        // Goods still follow, so done() can't be asked yet; failed() covers the range alone. The
        // count is checked before it sizes the vector, which bounds the allocation.
        if (r.failed() || range.count > MaxGoodsPerFrame) return bad();
        std::vector<Goods> v(range.count);
        for (auto& x : v) Get(r, x);
        if (!decoded()) return bad();
        // Checked after the goods are decoded, so a frame that is both malformed and out of range
        // is reported as malformed.
        if (size_t{range.first} + range.count > t.goods.size()) {
            rep.status = KESTREL_DEV_OUT_OF_RANGE;
            break;
        }
        if (apply) std::move(v.begin(), v.end(), t.goods.begin() + range.first);
        break;
    }
    case Kind::SendKey: {
        uint16_t key = r.U16();
        if (!decoded()) return bad();
        if (apply) {
            // Drops the oldest key once the log is full, so the latest KeyLogLimit presses remain
            // in order.
            if (t.keys.size() >= KeyLogLimit) t.keys.erase(t.keys.begin());
            t.keys.push_back(key);
        }
        break;
    }
    case Kind::ReadSummary:
        if (!decoded()) return bad();
        for (const auto& s : t.summaries) Put(w, s);
        break;
    case Kind::ReadOperLog: {
        OperLogRange range;
        Get(r, range);
        if (!decoded() || range.length > MaxOperLogPerFrame) return bad();
        // The sum is made in 64 bits, so a large offset can't wrap round and pass the check.
        if (uint64_t{range.offset} + range.length > t.operlog.size()) {
            rep.status = KESTREL_DEV_OUT_OF_RANGE;
            break;
        }
        w.Bytes(std::span<const uint8_t>(t.operlog).subspan(range.offset, range.length));
        break;
    }
    case Kind::WritePassword: {
        Password v;
        Get(r, v);
        if (!decoded()) return bad();
        // Stored under the number given; a number without an entry gets a new one.
        if (apply) t.passwords[v.number] = std::move(v.text);
        break;
    }
    }
    // Covers the branches that set a status and break, keeping the rule that a failed reply has no
    // payload.
    if (rep.status != 0) rep.payload.clear();
    return rep;
}

}  // namespace kestrel::sim
