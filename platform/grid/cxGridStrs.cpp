/*
 * Keeps the current texts in one table indexed by resource id: the first access fills it from the
 * built-in array, setters overwrite entries, and getters return copies.
 */
#include "platform/grid/cxGridStrs.h"

#include <array>

namespace {

// Expands the same list as the enum, so element i is the text of id i.
constexpr std::array<const char*, cxResourceCount> DefaultTexts = {
#define KX_GRID_RESOURCE_TEXT(id, text) text,
    KX_GRID_RESOURCES(KX_GRID_RESOURCE_TEXT)
#undef KX_GRID_RESOURCE_TEXT
};

// Only the UI thread shows and sets these texts.
std::array<QString, cxResourceCount>& Table()
{
    static std::array<QString, cxResourceCount> table = [] {
        std::array<QString, cxResourceCount> t;
        for (int i = 0; i < cxResourceCount; ++i) t[i] = QString::fromUtf8(DefaultTexts[i]);
        return t;
    }();
    return table;
}

bool Valid(TcxResourceId id) { return id >= 0 && id < cxResourceCount; }

}

void cxSetResourceString(TcxResourceId id, std::string_view text)
{
    // An id out of range is ignored here, while the getters answer it with an empty string.
    if (!Valid(id)) return;
    Table()[id] = QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString cxGetResourceString(TcxResourceId id)
{
    return Valid(id) ? Table()[id] : QString();
}

QString cxGetDefaultResourceString(TcxResourceId id)
{
    return Valid(id) ? QString::fromUtf8(DefaultTexts[id]) : QString();
}

void cxResetResourceStrings()
{
    for (int i = 0; i < cxResourceCount; ++i) Table()[i] = QString::fromUtf8(DefaultTexts[i]);
}
