#pragma once
// Shared pieces of the transfer tests: a register simulator on loopback, a byte queue of the
// transfer's size, and helpers that fill and read it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/Uexportthread.h"
#include "platform/kestrel/KestrelGoods.h"
#include "platform/kestrel/KestrelTimeouts.h"
#include "platform/vudozaveri/vudozaveri.h"
#include "sim/KestrelSimulator.h"
#include "tests/kestrel/KestrelTestSupport.h"

namespace transfer_test {

inline constexpr int RecordBytes = static_cast<int>(sizeof(_KestrelGoodsItem));

inline kestrel::wire::Goods Item(int16_t number, std::string intcode, std::string name, std::string barcode, uint8_t dept,
                                 double price)
{
    return kestrel::wire::Goods{number, std::move(intcode), std::move(name), std::move(barcode), dept, price};
}

// A record as the queue hands it out, with its texts copied.
struct QueuedItem {
    int16_t number;
    std::string intcode, name, barcode;
    bool intcodeNull, nameNull, barcodeNull;
    uint8_t dept;
    double price;
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start("127.0.0.1", 0)) << sim.error();
        queue = _qv_buf_open(1, KestrelGoodsQueueBytes);
        ASSERT_NE(queue, 0);
    }
    void TearDown() override
    {
        Drain();
        _qv_buf_close(queue);
        sim.Stop();
    }

    void SetRegisterGoods(const std::vector<kestrel::wire::Goods>& items)
    {
        sim.Update([&](KestrelSimTables& t) {
            t.EraseGoods();
            for (size_t i = 0; i < items.size(); ++i) t.goods[i] = items[i];
        });
    }

    // Queues one record with copies of the given texts (null where the pointer is null).
    void Queue(int16_t number, const char* intcode, const char* name, const char* barcode, uint8_t dept, double price)
    {
        _KestrelGoodsItem r{};
        r.number = number;
        auto copy = [](const char* s) -> char* {
            if (!s) return nullptr;
            char* p = NewGoodsText(std::strlen(s) + 1);
            std::memcpy(p, s, std::strlen(s) + 1);
            return p;
        };
        r.intcode = copy(intcode);
        r.name = copy(name);
        r.barcode = copy(barcode);
        r.dept = dept;
        r.price = price;
        ASSERT_EQ(_qv_buf_add(queue, &r, RecordBytes), RecordBytes);
    }

    // Takes every record out of the queue, releasing its texts.
    std::vector<QueuedItem> Drain()
    {
        std::vector<QueuedItem> out;
        _KestrelGoodsItem r{};
        while (_qv_buf_get(queue, &r, RecordBytes, 1) == RecordBytes) {
            auto text = [](const char* p) { return p ? std::string(p) : std::string(); };
            out.push_back({r.number, text(r.intcode), text(r.name), text(r.barcode), !r.intcode, !r.name, !r.barcode,
                           r.dept, r.price});
            ReleaseGoodsTexts(r);
        }
        return out;
    }

    unsigned QueuedRecords() const { return _qv_buf_getused(queue) / RecordBytes; }

    ShortTimeouts timeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
    KestrelSimulator sim;
    qv_buf_handle queue = 0;
};

}  // namespace transfer_test
