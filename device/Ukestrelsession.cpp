/*
 * Carries out exchanges with the register over short connections and converts text to and from its
 * fixed buffers. ReadFromRegister and WriteToRegister each open a session, run the given calls in
 * order up to the first failure and report the outcome in a message.
 */
#include "device/Ukestrelsession.h"

#include <algorithm>
#include <cstring>

#include "device/Uparams.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

std::atomic<int> KestrelSession::open_{0};

int KestrelSession::OpenSessions()
{
    return open_.load();
}

// handle_ is declared before error_, so the connection is opened before its error is asked for.
KestrelSession::KestrelSession(const std::string& address, int port)
    : handle_(_qv_kestrel_open(Utf8ToCp1251(address).c_str(), static_cast<uint16_t>(port & 0xFFFF))),
      error_(_qv_kestrel_getlasterror(handle_))
{
    // Failed openings count too, since close() runs for them as well.
    ++open_;
}

KestrelSession::~KestrelSession()
{
    close();
}

void KestrelSession::close()
{
    if (closed_) return;
    // Set first, so a second call neither closes the handle again nor lowers the count twice.
    closed_ = true;
    _qv_kestrel_close(handle_);   // its result tells nothing that the exchange could act on
    --open_;
}

std::string TakeDeviceText(const char* buffer, size_t size)
{
    if (!buffer) return {};
    const void* end = std::memchr(buffer, '\0', size);
    return std::string(buffer, end ? static_cast<const char*>(end) - buffer : size);
}

void PutDeviceText(char* buffer, std::string_view text, size_t size)
{
    if (!buffer || size == 0) return;
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
}

bool ReadFromRegister(std::initializer_list<KestrelRead> reads, KestrelReport report)
{
    KestrelSession s(DeviceAddress, DevicePort);
    if (!s.connected()) {
        ShowMessage(Format("Ошибка подключения %d", {s.error()}));
        return false;
    }
    for (const KestrelRead& read : reads) {
        if (int e = read(s.handle())) {
            // Otherwise the connection stays open while the message is shown, until s is destroyed
            // on return.
            if (report == KestrelReport::AfterClose) s.close();
            ShowMessage(Format("Ошибка загрузки данных %d", {e}));
            return false;
        }
    }
    return true;
}

bool WriteToRegister(std::initializer_list<KestrelCall> writes, const char* connectFailure)
{
    KestrelSession s(DeviceAddress, DevicePort);
    if (!s.connected()) {
        ShowMessage(Format(connectFailure, {s.error()}));
        return false;
    }
    int e = 0;
    for (const KestrelCall& write : writes)
        if ((e = write(s.handle())) != 0) break;
    // Closed before the message, so the register is not held while the user reads it.
    s.close();
    ShowMessage(e ? Format("Ошибка выгрузки данных %d", {e}) : std::string("Выгрузка завершена"));
    return e == 0;
}
