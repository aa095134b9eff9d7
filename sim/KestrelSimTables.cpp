// The factory contents of the simulated register: a few goods, departments, taxes, cashiers, receipt
// texts and three shifts of trading with an operation log that matches their summaries.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "sim/KestrelSimulator.h"

namespace {

using namespace kestrel::wire;

// The register keeps cp1251; the sample texts here are written in UTF-8 and hold only ASCII,
// Cyrillic letters and the numero sign.
std::string Cp(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned cp = 0;
        // Lead bytes 110xxxxx start two-byte sequences; the rest are taken as three bytes, enough
        // for the numero sign. "Х" is D0 A5: 0x10 shifted by 6 plus 0x25 gives U+0425.
        size_t n = (c >> 5) == 6 ? 2 : 3;
        cp = n == 2 ? (c & 0x1Fu) : (c & 0x0Fu);
        // The bound on `i + k` stops a sequence cut off at the end from reading past the text.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += n;
        // Both encodings keep А to я in one unbroken run, so an offset is enough: U+0425 becomes
        // 0xD5. Ё and ё lie outside the run and need their own cases.
        if (cp >= 0x410 && cp <= 0x44F) out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401) out += static_cast<char>(0xA8);
        else if (cp == 0x451) out += static_cast<char>(0xB8);
        else if (cp == 0x2116) out += static_cast<char>(0xB9);
        else out += '?';
    }
    return out;
}

std::string Ean13(std::string_view twelve) {
    int sum = 0;
    // Weights alternate 1, 3 from the left. For 460000000001 the sum is 4 + 18 + 3 = 25, so the
    // check digit is 5; the outer % 10 below turns 10 into 0. Needs twelve digits.
    for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return std::string(twelve) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t v;
    // Copying the bytes keeps the first octet first in memory, which is network order on any
    // machine.
    std::memcpy(&v, bytes, 4);
    return v;
}

struct SampleGoods { const char* name; uint8_t dept; double price; };
// The shifts below name goods by their index here, and goods numbers are index + 1, so reordering
// this list changes what was sold.
const SampleGoods sampleGoods[] = {
    {"Хлеб белый", 1, 42.5},      {"Батон нарезной", 1, 38.9}, {"Молоко 3,2% 1 л", 2, 89.99},
    {"Кефир 1% 0,9 л", 2, 74.0},  {"Сахар 1 кг", 3, 65.0},     {"Чай чёрный 100 г", 3, 120.0},
    {"Вода питьевая 0,5 л", 4, 35.0}, {"Сок яблочный 1 л", 4, 110.5},
};

// Builds one shift of the operation log and its summary.
class ShiftBuilder {
public:
    // Keeps references to both: the document counter lives outside so that it can run on from
    // shift to shift.
    ShiftBuilder(KestrelSimTables& t, uint16_t& docNumber) : t_(t), doc_(docNumber) {}

    // Must come before any other call, since the rest write through s_. It also resets the
    // summary, so cash doesn't carry over from the shift before.
    void Open(_KestrelSummary& s, uint32_t id, const uint8_t date[5]) {
        s_ = &s;
        s = _KestrelSummary{};
        s.shift_id = id;
        std::memcpy(s.start_date, date, 5);
        // Taken before the opening record is appended, so the shift's byte range includes that
        // record.
        s.log_start = static_cast<uint32_t>(t_.operlog.size());
        std::memcpy(date_, date, 5);
        local_ = 0;
        Header(KestrelOperShiftOpen, 0, 0, 0);
    }
    // A sale or return of the given goods (index into the samples, quantity in 1/100); card pays `credit` of it.
    void Receipt(uint8_t type, std::initializer_list<std::pair<int, uint32_t>> lines, bool stornoFirst, bool byCard) {
        // Totals are in cents. Goods 0 at quantity 200 and goods 2 at 100 give 8500 + 8999 =
        // 17499.
        uint64_t total = 0;
        for (auto [g, q] : lines) total += LineTotal(g, q);
        uint64_t cash = byCard ? 0 : total, credit = byCard ? total : 0;
        // A cancelled line is one registered and then cancelled before the receipt's own lines, so the
        // lines still add up to what the receipt was paid.
        Header(type, static_cast<uint8_t>(lines.size() + (stornoFirst ? 2 : 0)), cash, credit);
        if (stornoFirst) {
            auto [g, q] = *lines.begin();
            Line(KestrelOperGoodsLine, g, q);
            Line(KestrelOperStornoLine, g, q);
            s_->n_storno++;
            // Summaries count in 1/100 of a cent, hence the factor 100 here and below; the log
            // keeps cents. The cancelled amount goes into the storno figures alone, not into the
            // receipt's total.
            s_->s_storno += static_cast<uint32_t>(LineTotal(g, q) * 100);
        }
        for (auto [g, q] : lines) Line(KestrelOperGoodsLine, g, q);
        if (type == KestrelOperSale) {
            s_->n_sales++;
            s_->s_sales += static_cast<uint32_t>(total * 100);
            (byCard ? s_->paid_credit : s_->paid_cash) += total * 100;
            // Card payments don't move the drawer's cash.
            if (!byCard) s_->total_cash += total * 100;
        } else {
            s_->n_ret++;
            (byCard ? s_->ret_credit : s_->ret_cash) += total * 100;
            if (!byCard) s_->total_cash -= total * 100;
        }
    }
    void Deposit(uint32_t cents) {
        Header(KestrelOperDeposit, 0, cents, 0);
        s_->n_deposit++;
        // This product is made in 32 bits, so `cents` may be at most 42949672; the drawer total
        // below is widened first.
        s_->s_deposit += cents * 100;
        s_->total_cash += uint64_t{cents} * 100;
    }
    void Withdraw(uint32_t cents) {
        Header(KestrelOperWithdraw, 0, cents, 0);
        s_->n_withdraw++;
        s_->s_withdraw += cents * 100;
        s_->total_cash -= uint64_t{cents} * 100;
    }
    void Close(const uint8_t date[5]) {
        // The closing time is given outright and replaces whatever Later() had reached.
        std::memcpy(date_, date, 5);
        Header(KestrelOperShiftClose, 0, 0, 0);
        std::memcpy(s_->close_date, date, 5);
        // Comes after the closing record, so that log_end, one past the shift's last byte, takes
        // it in.
        Finish();
    }
    void Finish() { s_->log_end = static_cast<uint32_t>(t_.operlog.size()); }
    void Later(uint8_t minutes) {
        date_[4] = static_cast<uint8_t>(date_[4] + minutes);
        // Carries minutes into hours but not hours into days, so a shift must end before midnight.
        // 8:55 plus 10 gives minute 65, then 9:05.
        while (date_[4] >= 60) {
            date_[4] = static_cast<uint8_t>(date_[4] - 60);
            date_[3]++;
        }
    }

private:
    static uint64_t LineTotal(int g, uint32_t quant) {
        // Adding 0.5 rounds to the nearest cent; plain truncation could lose one when the double
        // lies just below a whole number.
        auto price = static_cast<uint64_t>(sampleGoods[g].price * 100 + 0.5);
        // Quantity is in hundredths, so 300 of a 3500-cent item is 10500; a fraction of a cent is
        // cut off.
        return price * quant / 100;
    }
    void Append(const OperRecord& r) { t_.operlog.insert(t_.operlog.end(), r.bytes, r.bytes + KestrelOperRecordSize); }
    void Header(uint8_t type, uint8_t items, uint64_t cash, uint64_t credit) {
        _KestrelOperHeader h{};
        h.type = type;
        h.item_count = items;
        h.year = date_[0];
        h.month = date_[1];
        h.day = date_[2];
        h.hour = date_[3];
        h.minute = date_[4];
        // The first number restarts in each shift, the second runs on: the first shift makes
        // documents 1 to 7, so the second opens with document 8 but shift number 1.
        h.g_number = ++local_;
        h.d_number = ++doc_;
        h.cash = cash;
        h.credit = credit;
        h.user_id = 2;
        Append(PackOperHeader(h));
        // Openings, closings and cash movements count as documents too, not just receipts.
        s_->n_doc++;
    }
    void Line(uint8_t type, int g, uint32_t quant) {
        // Each line takes two log records, name first and then figures, while the header's
        // item_count counts lines.
        Append(PackOperName(Cp(sampleGoods[g].name)));
        _KestrelOperItem i{};
        i.type = type;
        i.dept_id = sampleGoods[g].dept;
        i.goods_id = static_cast<uint16_t>(g + 1);
        i.quant = quant;
        i.storno = type == KestrelOperStornoLine ? 1 : 0;
        // Rounded as in LineTotal, so that the logged price and total agree.
        i.price = static_cast<uint64_t>(sampleGoods[g].price * 100 + 0.5);
        i.total = LineTotal(g, quant);
        Append(PackOperItem(i));
    }

    KestrelSimTables& t_;
    uint16_t& doc_;
    _KestrelSummary* s_ = nullptr;
    uint8_t date_[5] = {};
    uint16_t local_ = 0;
};

}  // namespace

void KestrelSimTables::EraseGoods() {
    // The table keeps its fixed number of slots; erasing blanks them instead of shortening it.
    goods.assign(KestrelGoodsSlots, Goods{});
}

KestrelSimTables KestrelSimTables::Factory() {
    KestrelSimTables t;
    // Gives the goods table its slots, so it must run before the loop below indexes them.
    t.EraseGoods();
    int n = 0;
    for (const auto& g : sampleGoods) {
        auto& slot = t.goods[n];
        slot.number = static_cast<int16_t>(n + 1);
        char code[8];
        std::snprintf(code, sizeof code, "%05d", n + 1);
        slot.intcode = code;
        slot.name = Cp(g.name);
        char twelve[16];
        // Gives exactly the twelve digits that Ean13 needs, for numbers up to 9999.
        std::snprintf(twelve, sizeof twelve, "46000000%04d", n + 1);
        slot.barcode = Ean13(twelve);
        slot.dept = g.dept;
        slot.price = g.price;
        ++n;
    }

    const char* deptNames[] = {"Хлебобулочные", "Молочные", "Бакалея", "Напитки", "Овощи", "Кондитерские",
                               "Бытовая химия", "Прочее"};
    for (int i = 0; i < KestrelDeptSlots; ++i) {
        // There are eight names; the guard keeps the remaining slots blank and the index inside
        // the array.
        if (i < 8) t.depts[i] = Dept{static_cast<uint8_t>(i + 1), Cp(deptNames[i]), static_cast<uint8_t>(i < 3 ? 2 : 1), 0};
        else t.depts[i] = Dept{};
    }
    // Rates are in hundredths of a percent: 2000 is 20%.
    t.taxes[0] = Tax{1, Cp("НДС 20%"), 2000, 1};
    t.taxes[1] = Tax{2, Cp("НДС 10%"), 1000, 1};
    t.taxes[2] = Tax{3, Cp("НДС 0%"), 0, 1};
    t.taxes[3] = Tax{4, Cp("Без НДС"), 0, 0};
    t.taxes[4] = Tax{};

    t.users[0] = User{1, 0x10, "2000000000015", KestrelUserActive, Cp("Администратор"), 0x00010001};
    t.users[1] = User{2, 0x00, "2000000000022", KestrelUserActive, Cp("Иванова А."), 0x00000002};
    t.users[2] = User{3, 0x00, "", 0, Cp("Петров Б."), 0};
    // A user's slot is the number less one, so number 16 sits at index 15.
    t.users[15] = User{16, 0x80, "", KestrelUserHidden, Cp("Сервис"), 0xFFFF0000};
    // Keyed by user number, not by slot index.
    t.passwords = {{1, "1"}, {2, "2222"}, {3, "3333"}, {16, "30"}};
    t.usercfg = _KestrelUserCfg{2, 0};

    t.limits.max_depts = 8;
    t.limits.default_dept = 1;
    // Same scale as the summaries, 10000 to the currency unit. The ull suffix matters: 999999 *
    // 10000 is 9999990000, beyond 32 bits.
    t.limits.max_price = 999999ull * 10000;
    t.limits.max_deposit = 500000ull * 10000;
    t.limits.max_quantity = 9999ull * 10000;
    t.limits.flags = KestrelLimitAutoIncass | KestrelLimitEditPrice;

    t.org = OrgInfo{"7701234567", Cp("ООО \"Ромашка\"\nМагазин №1"), Cp("г. Москва\nул. Садовая, д. 1")};
    t.header = Cp("Добро пожаловать!\nКассовый чек");
    t.footer = Cp("Спасибо за покупку!\nПриходите ещё");
    t.ofd = Ofd{"ofd.example.ru", 21101, 60, 300, "www.nalog.gov.ru", "7704211201"};
    t.network = _KestrelNetwork{Ip(192, 168, 0, 115), Ip(255, 255, 255, 0), Ip(192, 168, 0, 1), Ip(192, 168, 0, 1)};

    for (auto& s : t.summaries) {
        s = _KestrelSummary{};
        // Marks a slot without a shift; Open() replaces it in the slots used below.
        s.shift_id = 0xFFFFFFFF;
    }
    uint16_t doc = 0;
    ShiftBuilder b(t, doc);
    const uint8_t d1[5] = {26, 12, 18, 9, 0}, c1[5] = {26, 12, 18, 21, 5};
    b.Open(t.summaries[0], 1, d1);
    // Amounts are cents. This shift's drawer ends at 500000 + 17499 - 8999 - 300000 = 208500
    // cents, stored as 20850000; the card sale leaves it alone.
    b.Deposit(500000);
    b.Later(15);
    b.Receipt(KestrelOperSale, {{0, 200}, {2, 100}}, false, false);
    b.Later(20);
    // The cancelled line repeats the first goods, so the header counts four lines while the
    // customer pays for two: 6500 + 12000 = 18500 cents.
    b.Receipt(KestrelOperSale, {{4, 100}, {5, 100}}, true, true);
    b.Later(30);
    b.Receipt(KestrelOperReturn, {{2, 100}}, false, false);
    b.Later(40);
    b.Withdraw(300000);
    b.Close(c1);

    const uint8_t d2[5] = {26, 12, 19, 9, 2}, c2[5] = {26, 12, 19, 20, 58};
    b.Open(t.summaries[1], 2, d2);
    b.Later(5);
    b.Receipt(KestrelOperSale, {{6, 300}, {7, 100}, {1, 100}}, false, false);
    b.Later(12);
    b.Receipt(KestrelOperSale, {{3, 200}}, false, true);
    b.Close(c2);

    // The third shift is still open: no closing document and no close date.
    const uint8_t d3[5] = {26, 12, 21, 8, 55};
    b.Open(t.summaries[2], 3, d3);
    b.Later(10);
    b.Receipt(KestrelOperSale, {{0, 100}}, false, false);
    // Without this call log_end would keep the zero from Open().
    b.Finish();
    return t;
}
