/*
 * Keeps owned copies of prepared command bytes in 20 numbered slots and two logo slots, and hands
 * out views that point into them. Storing copies into a fresh vector and then swaps, so an
 * allocation failure leaves the old entry intact. Empty or null input empties the slot and
 * releases its memory. A view stays valid only until its entry is next stored or cleared.
 */
#include "svcobj/printer/stored_bitmaps.h"

#include <new>

StoredBitmapTable g_storedBitmaps;

namespace {

StoredBitmapView ViewOf(const std::vector<std::uint8_t>& entry) {
    if (entry.empty()) return {};
    return {entry.data(), static_cast<int>(entry.size())};
}

bool Assign(std::vector<std::uint8_t>& entry, const std::uint8_t* bytes, int length) {
    // A null pointer or a length of zero or less counts as a clear and reports success, so
    // Store(n, nullptr, 0) empties slot n.
    if (length <= 0 || bytes == nullptr) {
        entry.clear();
        entry.shrink_to_fit();
        return true;
    }
    try {
        std::vector<std::uint8_t> copy(bytes, bytes + length);
        entry.swap(copy);  // the old block goes with copy
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool StoredBitmapTable::Store(int number, const std::uint8_t* bytes, int length) {
    // Number 1 maps to m_entries[0] and 20 to m_entries[19]; 0 or 21 returns false without
    // touching anything.
    if (number < 1 || number > kCount) return false;
    return Assign(m_entries[number - 1], bytes, length);
}

StoredBitmapView StoredBitmapTable::Get(int number) const {
    if (number < 1 || number > kCount) return {};
    return ViewOf(m_entries[number - 1]);
}

bool StoredBitmapTable::StoreLogo(bool top, const std::uint8_t* bytes, int length) {
    return Assign(top ? m_topLogo : m_bottomLogo, bytes, length);
}

StoredBitmapView StoredBitmapTable::Logo(bool top) const { return ViewOf(top ? m_topLogo : m_bottomLogo); }

void StoredBitmapTable::Clear() {
    for (auto& e : m_entries) Assign(e, nullptr, 0);
    Assign(m_topLogo, nullptr, 0);
    Assign(m_bottomLogo, nullptr, 0);
}

StoredBitmapLookup StoredBitmapTable::Lookup() const {
    // The closure captures this, so it must not outlive the table. The two logo entry numbers go
    // to the logos and every other number goes to Get.
    return [this](int number) {
        if (number == kTopLogoEntry || number == kBottomLogoEntry) return Logo(number == kTopLogoEntry);
        return Get(number);
    };
}
