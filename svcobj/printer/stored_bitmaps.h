#pragma once
// The process-wide store of prepared pictures: bitmaps 1 to 20 for ESC|#B
// and the top and bottom logos. Each entry holds complete command bytes, so
// inserting one needs no printer. Used from the service objects' thread only.
#include <cstdint>
#include <vector>

#include "svcobj/printer/opos_data_parser.h"

class StoredBitmapTable {
public:
    static constexpr int kCount = 20;

    // False (entry unchanged) for a number outside 1..20 or when out of memory.
    bool Store(int number, const std::uint8_t* bytes, int length);
    StoredBitmapView Get(int number) const;

    // False (entry unchanged) when out of memory.
    bool StoreLogo(bool top, const std::uint8_t* bytes, int length);
    StoredBitmapView Logo(bool top) const;

    // All 22 entries emptied (a printer service object was closed).
    void Clear();

    // For the escape-sequence parser.
    StoredBitmapLookup Lookup() const;

private:
    std::vector<std::uint8_t> m_entries[kCount];
    std::vector<std::uint8_t> m_topLogo;
    std::vector<std::uint8_t> m_bottomLogo;
};

extern StoredBitmapTable g_storedBitmaps;
