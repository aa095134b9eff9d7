#pragma once
// Puts a process-wide value (the device address and port, the format settings, ...) back as it was
// when the guard was made, however the test using it ends, so a repeated run starts alike.
#include <utility>

template <typename T>
class ScopedRestore {
public:
    explicit ScopedRestore(T& value) : value_(value), saved_(value) {}
    ~ScopedRestore() { value_ = std::move(saved_); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    T& value_;
    T saved_;
};
