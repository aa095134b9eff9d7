#pragma once
// One short connection to the register, the shape of every exchange:
//   KestrelSession s(DeviceAddress, DevicePort);
//   if (!s.connected()) { ShowMessage(Format("Ошибка подключения %d", s.error())); return; }
//   if (int e = _qv_kestrel_read_depts(s.handle(), depts.items)) { ... }
// The connection is closed exactly once: by close() where an exchange must close before it
// reports, else by the destructor, on every path.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/kestrel/libqvkestrel2.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

class KestrelSession {
public:
    // Opens with the address as single-byte dotted text and the low 16 bits of the port, then asks
    // the library's last error, which tells whether the connection stands.
    KestrelSession(const std::string& address, int port);
    ~KestrelSession();
    KestrelSession(const KestrelSession&) = delete;
    KestrelSession& operator=(const KestrelSession&) = delete;

    bool connected() const { return error_ == 0 && !closed_; }
    // The last error right after opening: 0 = connected, else the library's code.
    int error() const { return error_; }
    qv_kestrel_handle handle() const { return handle_; }
    // Closes now; later calls, and the destructor, do nothing.
    void close();
    bool closed() const { return closed_; }
    // Sessions opened and not yet closed, program-wide: every exchange leaves none behind.
    static int OpenSessions();

private:
    qv_kestrel_handle handle_;
    int error_;
    bool closed_ = false;
    static std::atomic<int> open_;
};

// One read or write of an exchange: a library call on the session's handle, 0 or its error code.
using KestrelCall = std::function<int(qv_kestrel_handle)>;
using KestrelRead = KestrelCall;
enum class KestrelReport { BeforeClose, AfterClose };

// The reading exchange: opens a session with DeviceAddress and DevicePort and runs the reads in
// order; the first failure ends it with "Ошибка подключения %d" or "Ошибка загрузки данных %d",
// shown before or after the connection is closed as `report` says. True when every read succeeded;
// the session is closed on return either way.
bool ReadFromRegister(std::initializer_list<KestrelRead> reads, KestrelReport report = KestrelReport::BeforeClose);

// The writing exchange of a whole record: opens a session with DeviceAddress and DevicePort
// (`connectFailure` with the code when it fails, and nothing is written), runs the writes in order
// until one fails, closes the connection, then shows "Ошибка выгрузки данных %d" with the failing
// write's code or "Выгрузка завершена". True when every write succeeded.
bool WriteToRegister(std::initializer_list<KestrelCall> writes, const char* connectFailure = "Ошибка подключения %d");

// The single-byte text of a record's buffer: up to its first NUL, never past `size` bytes; "" for null.
std::string TakeDeviceText(const char* buffer, size_t size = KestrelTextBufferSize);
// Zero-fills the buffer over its `size` bytes and copies `text` into it with its terminator, cut to
// size - 1 bytes; a null buffer is left alone.
void PutDeviceText(char* buffer, std::string_view text, size_t size = KestrelTextBufferSize);

// The merge step of a read-modify-write: `put` copies each entry into the slot of its number over
// the fresh read in `list`; an entry numbered 0 or beyond the table names no slot and is passed over.
template <class List, class Entries, class Put>
void PutIntoSlots(List& list, const Entries& entries, Put put)
{
    for (const auto& entry : entries)
        if (entry.number != 0 && entry.number <= list.count) put(list.items[entry.number - 1], entry);
}

// The writing exchange of a slot table by read-modify-write: a fresh read of the whole table into
// `fresh` ("Ошибка синхронизации %d" when it fails), `merge` over it, the write of every slot, then,
// after the connection is closed, "Выгрузка завершена" or "Ошибка выгрузки данных %d".
template <class List, class Record, class Merge>
void WriteSlotTable(const std::string& address, int port, List& fresh, int (*read)(qv_kestrel_handle, Record*),
                    int (*write)(qv_kestrel_handle, const Record*), Merge merge)
{
    KestrelSession s(address, port);
    if (!s.connected()) {
        ShowMessage(Format("Ошибка подключения %d", {s.error()}));
        return;
    }
    if (int e = read(s.handle(), fresh.items)) {
        ShowMessage(Format("Ошибка синхронизации %d", {e}));
        return;
    }
    merge(fresh);
    const int e = write(s.handle(), fresh.items);
    s.close();
    ShowMessage(e ? Format("Ошибка выгрузки данных %d", {e}) : std::string("Выгрузка завершена"));
}
