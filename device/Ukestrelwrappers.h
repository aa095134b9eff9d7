#pragma once
// Containers that give device records their text buffers for exactly one exchange with the register:
// the allocator runs when a container is built, the deallocator when it is destroyed, on every path.
#include <cstdint>

#include "platform/kestrel/KestrelRecords.h"

// Each allocator sets only the record's text pointers; each deallocator frees those that are set.
void KestrelDeptAllocator(_KestrelDept* item);      // name, zero-filled
void KestrelTaxAllocator(_KestrelTax* item);        // name, zero-filled
void KestrelUserAllocator(_KestrelUser* item);      // barcode, then name, zero-filled
void KestrelOFDAllocator(_KestrelOFD* item);        // address, site, inn, not cleared
void KestrelDeptDeallocator(_KestrelDept* item);
void KestrelTaxDeallocator(_KestrelTax* item);
void KestrelUserDeallocator(_KestrelUser* item);
void KestrelOFDDeallocator(_KestrelOFD* item);

// A fixed array of `count` records of one kind; `items` is what the device library's calls receive.
template <typename T, void (*Allocator)(T*), void (*Deallocator)(T*)>
class KestrelList {
public:
    int32_t count;
    T* items;

    // The records start zeroed so that a record whose allocator failed halfway holds only the
    // pointers it set, which its deallocator then frees.
    explicit KestrelList(int32_t n) : count(n > 0 ? n : 0), items(new T[count > 0 ? count : 1]()) {
        int32_t i = 0;
        try {
            for (; i < count; ++i) Allocator(&items[i]);
        } catch (...) {
            for (int32_t k = 0; k <= i && k < count; ++k) Deallocator(&items[k]);
            delete[] items;
            throw;
        }
    }
    virtual ~KestrelList() {
        for (int32_t i = 0; i < count; ++i) Deallocator(&items[i]);
        delete[] items;
    }
    KestrelList(const KestrelList&) = delete;
    KestrelList& operator=(const KestrelList&) = delete;
};

// One record; `&item` is what the device library's calls receive.
template <typename T, void (*Allocator)(T*), void (*Deallocator)(T*)>
class KestrelItem {
public:
    T item{};

    KestrelItem() {
        try {
            Allocator(&item);
        } catch (...) {
            Deallocator(&item);
            throw;
        }
    }
    virtual ~KestrelItem() { Deallocator(&item); }
    KestrelItem(const KestrelItem&) = delete;
    KestrelItem& operator=(const KestrelItem&) = delete;
};

using KestrelDeptList = KestrelList<_KestrelDept, &KestrelDeptAllocator, &KestrelDeptDeallocator>;
using KestrelTaxList = KestrelList<_KestrelTax, &KestrelTaxAllocator, &KestrelTaxDeallocator>;
using KestrelUserList = KestrelList<_KestrelUser, &KestrelUserAllocator, &KestrelUserDeallocator>;
using KestrelOFDItem = KestrelItem<_KestrelOFD, &KestrelOFDAllocator, &KestrelOFDDeallocator>;
