#pragma once
// Byte queue: a first-in first-out buffer of bytes with a fixed capacity.
// Bytes held plus free room always equal the capacity. The queue holds bytes only;
// it owns nothing that those bytes may point to.
#include <cstdint>

extern "C" {

typedef int32_t qv_buf_handle;   // 0 is never a valid handle

qv_buf_handle _qv_buf_open(int mode, int capacity);
int _qv_buf_close(qv_buf_handle handle);
// Appends all `length` bytes, or nothing when they do not fit: returns the bytes added (0 or length), -1 on a bad call.
int _qv_buf_add(qv_buf_handle handle, const void* data, int length);
// Copies up to `length` bytes from the front to `dest` and removes them; returns the bytes copied.
int _qv_buf_get(qv_buf_handle handle, void* dest, int length, int flag);
unsigned _qv_buf_getused(qv_buf_handle handle);
unsigned _qv_buf_getfree(qv_buf_handle handle);
// Drops up to `length` bytes from the front; returns the bytes dropped.
int _qv_buf_discard(qv_buf_handle handle, int length);

}
