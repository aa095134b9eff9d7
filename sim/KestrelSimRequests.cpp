#include "sim/KestrelSimRequests.h"

#include <array>

#include "platform/kestrel/libqvkestrel2.h"

namespace kestrel::sim {

using namespace kestrel::wire;

Reply HandleRequest(KestrelSimTables& t, Kind kind, std::span<const uint8_t> payload, bool apply) {
    Reply rep;
    Writer w(rep.payload);
    Reader r(payload);
    auto bad = [&rep] {
        rep.status = KESTREL_DEV_BAD_REQUEST;
        rep.payload.clear();
        return rep;
    };
    // Every request is decoded whole before anything changes.
    auto decoded = [&r] { return r.done(); };

    switch (kind) {
    case Kind::Hello:
        if (!decoded()) return bad();
        w.U16(static_cast<uint16_t>(t.goods.size()));
        break;
    case Kind::ReadDepts:
        if (!decoded()) return bad();
        for (const auto& v : t.depts) Put(w, v);
        break;
    case Kind::WriteDepts: {
        std::array<Dept, KestrelDeptSlots> v;
        for (auto& x : v) Get(r, x);
        if (!decoded()) return bad();
        if (apply) t.depts = std::move(v);
        break;
    }
    case Kind::ReadTaxes:
        if (!decoded()) return bad();
        for (const auto& v : t.taxes) Put(w, v);
        break;
    case Kind::WriteTaxes: {
        std::array<Tax, KestrelTaxSlots> v;
        for (auto& x : v) Get(r, x);
        if (!decoded()) return bad();
        if (apply) t.taxes = std::move(v);
        break;
    }
    case Kind::ReadUsers:
        if (!decoded()) return bad();
        for (const auto& v : t.users) Put(w, v);
        break;
    case Kind::WriteUsers: {
        std::array<User, KestrelUserSlots> v;
        for (auto& x : v) Get(r, x);
        if (!decoded()) return bad();
        if (apply) t.users = std::move(v);
        break;
    }
    case Kind::ReadOfd:
        if (!decoded()) return bad();
        Put(w, t.ofd);
        break;
    case Kind::WriteOfd: {
        Ofd v;
        Get(r, v);
        if (!decoded()) return bad();
        if (apply) t.ofd = std::move(v);
        break;
    }
    case Kind::ReadUserCfg:
        if (!decoded()) return bad();
        Put(w, t.usercfg);
        break;
    case Kind::WriteUserCfg: {
        _KestrelUserCfg v{};
        Get(r, v);
        if (!decoded()) return bad();
        if (apply) t.usercfg = v;
        break;
    }
    case Kind::ReadLimits:
        if (!decoded()) return bad();
        Put(w, t.limits);
        break;
    case Kind::WriteLimits: {
        _KestrelLimits v{};
        Get(r, v);
        if (!decoded()) return bad();
        if (apply) t.limits = v;
        break;
    }
    case Kind::ReadOrgInfo:
        if (!decoded()) return bad();
        Put(w, t.org);
        break;
    case Kind::WriteOrgInfo: {
        OrgInfo v;
        Get(r, v);
        if (!decoded()) return bad();
        if (apply) t.org = std::move(v);
        break;
    }
    case Kind::ReadHeader:
    case Kind::ReadFooter:
        if (!decoded()) return bad();
        w.Text(kind == Kind::ReadHeader ? t.header : t.footer);
        break;
    case Kind::WriteHeader:
    case Kind::WriteFooter: {
        std::string v = r.Text();
        if (!decoded()) return bad();
        if (apply) (kind == Kind::WriteHeader ? t.header : t.footer) = std::move(v);
        break;
    }
    case Kind::ReadNetwork:
        if (!decoded()) return bad();
        Put(w, t.network);
        break;
    case Kind::WriteNetwork: {
        _KestrelNetwork v{};
        Get(r, v);
        if (!decoded()) return bad();
        if (apply) t.network = v;
        break;
    }
    case Kind::EraseGoods:
        if (!decoded()) return bad();
        if (apply) t.EraseGoods();
        break;
    case Kind::ReadGoods: {
        GoodsRange range;
        Get(r, range);
        if (!decoded() || range.count > MaxGoodsPerFrame) return bad();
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
        if (r.failed() || range.count > MaxGoodsPerFrame) return bad();
        std::vector<Goods> v(range.count);
        for (auto& x : v) Get(r, x);
        if (!decoded()) return bad();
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
        if (apply) t.keys.push_back(key);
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
        if (apply) t.passwords[v.number] = std::move(v.text);
        break;
    }
    }
    if (rep.status != 0) rep.payload.clear();
    return rep;
}

}  // namespace kestrel::sim
