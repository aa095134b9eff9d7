/*
 * Allocates and frees the text buffers that the register's records point to. Each allocator
 * overwrites the pointers without freeing them, so a record must go through its deallocator before
 * it is allocated again.
 */
#include "device/Ukestrelwrappers.h"

namespace {

// The parentheses zero the buffer, so it reads as an empty string at once.
char* NewTextBuffer() { return new char[KestrelTextBufferSize](); }
char* NewUnclearedTextBuffer() { return new char[KestrelTextBufferSize]; }

// Taken by reference to null the record's own pointer, which makes a repeated call harmless.
void FreeText(char*& text) {
    delete[] text;
    text = nullptr;
}

}  // namespace

void KestrelDeptAllocator(_KestrelDept* item) { item->name = NewTextBuffer(); }

void KestrelTaxAllocator(_KestrelTax* item) { item->name = NewTextBuffer(); }

void KestrelUserAllocator(_KestrelUser* item) {
    item->barcode = NewTextBuffer();
    item->name = NewTextBuffer();
}

// These buffers start with indeterminate contents and must be filled before they are read.
void KestrelOFDAllocator(_KestrelOFD* item) {
    item->address = NewUnclearedTextBuffer();
    item->site = NewUnclearedTextBuffer();
    item->inn = NewUnclearedTextBuffer();
}

void KestrelDeptDeallocator(_KestrelDept* item) { FreeText(item->name); }

void KestrelTaxDeallocator(_KestrelTax* item) { FreeText(item->name); }

void KestrelUserDeallocator(_KestrelUser* item) {
    FreeText(item->barcode);
    FreeText(item->name);
}

void KestrelOFDDeallocator(_KestrelOFD* item) {
    FreeText(item->address);
    FreeText(item->site);
    FreeText(item->inn);
}
