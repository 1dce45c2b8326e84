/*
 * Reads, compares and prints integer ranges. TryParse reduces both text forms to two ordered
 * bounds, which the other methods use without checking them again; the public constructor takes
 * its bounds as given.
 */
#include "schemaengine/schema/Int32Range.h"

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"

bool Int32Range::TryParse(const String* text, RefPtr<Int32Range>* out) {
    if (text == nullptr) {
        return false;
    }
    RefPtr<StringCollection> pieces = text->Split('-');
    // This limit also protects `bounds`, which has two places: "1-2-3" stops here.
    if (pieces == nullptr || pieces->get_Count() > 2) {
        return false;
    }
    int32_t bounds[2];
    for (int i = 0; i < pieces->get_Count(); ++i) {
        RefPtr<String> piece = pieces->get_Item(i)->Trim();
        if (!Int32::TryParse(piece, &bounds[i])) {
            return false;
        }
    }
    // A single number serves as both bounds: "7" becomes 7 to 7, which ToString prints as "7"
    // again.
    if (pieces->get_Count() == 1) {
        bounds[1] = bounds[0];
    }
    if (bounds[1] < bounds[0]) {
        return false;
    }
    RefPtr<Int32Range> range = new Int32Range(bounds[0], bounds[1]);
    if (range == nullptr) {
        return false;
    }
    if (out != nullptr) {
        *out = range;
    }
    return true;
}

RefPtr<Int32> Int32Range::GetLow() const { return RefPtr<Int32>(new Int32(m_low)); }
RefPtr<Int32> Int32Range::GetHigh() const { return RefPtr<Int32>(new Int32(m_high)); }

bool Int32Range::Equals(const Object* other) const noexcept {
    const Int32Range* range = Int32Range::Cast(const_cast<Object*>(other));
    return range != nullptr && range->m_low == m_low && range->m_high == m_high;
}

// Equal ranges hash alike, but different ones may collide: 1-2 and 0-3 both give 3.
int32_t Int32Range::GetHashCode() const noexcept { return m_low | m_high; }

RefPtr<String> Int32Range::ToString() const {
    if (m_low == m_high) {
        return Int32::ToString(m_low);
    }
    return String::Format("{0}-{1}", Int32::ToString(m_low), Int32::ToString(m_high));
}
