/*
 * Sorts by French collation through ICU, or by plain comparison of the name's bytes when no
 * collator can be made, so the caller gets the full list either way.
 */
#include "remote/TelevisionSort.hpp"

#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace aurelune::remote {

std::vector<PairedTV> sortTelevisionsByName(std::vector<PairedTV> televisions) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale("fr"), status));
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(televisions.begin(), televisions.end(),
                         [](const PairedTV& a, const PairedTV& b) { return a.name < b.name; });
        return televisions;
    }
    // Secondary strength counts accents but not case: "Télé" and "télé" are equal, "Tele" and
    // "Télé" are not.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    std::stable_sort(televisions.begin(), televisions.end(),
                     [&](const PairedTV& a, const PairedTV& b) {
                         // Fresh for each comparison, as ICU calls do nothing once handed a failed
                         // status.
                         UErrorCode compareStatus = U_ZERO_ERROR;
                         return collator->compareUTF8(a.name, b.name, compareStatus) == UCOL_LESS;
                     });
    return televisions;
}

} // namespace aurelune::remote
