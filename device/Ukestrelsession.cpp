#include "device/Ukestrelsession.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Cp1251.h"

std::atomic<int> KestrelSession::open_{0};

int KestrelSession::OpenSessions()
{
    return open_.load();
}

KestrelSession::KestrelSession(const std::string& address, int port)
    : handle_(_qv_kestrel_open(Utf8ToCp1251(address).c_str(), static_cast<uint16_t>(port & 0xFFFF))),
      error_(_qv_kestrel_getlasterror(handle_))
{
    ++open_;
}

KestrelSession::~KestrelSession()
{
    close();
}

void KestrelSession::close()
{
    if (closed_) return;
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
