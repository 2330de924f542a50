#include "platform/Text.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace aurelune::text {

namespace {

// Walks the grapheme boundaries of the text; calls visit(byteOffset) at each
// boundary after the start and stops when visit returns false.
template <typename Visit> void forEachBoundary(std::string_view utf8, Visit visit) {
    if (utf8.empty()) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> holder(ut, &utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without ICU's data every byte counts: never shorter than the truth
        // for the limits this guards.
        for (std::size_t i = 1; i <= utf8.size(); ++i) {
            if (!visit(i)) {
                return;
            }
        }
        return;
    }
    breaks->setText(ut, status);
    if (U_FAILURE(status)) {
        return;
    }
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        if (!visit(static_cast<std::size_t>(end))) {
            return;
        }
    }
}

} // namespace

std::size_t graphemeLength(std::string_view utf8) {
    std::size_t count = 0;
    forEachBoundary(utf8, [&count](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

bool graphemeLengthExceeds(std::string_view utf8, std::size_t limit) {
    if (utf8.size() <= limit) {
        return false;  // a character is at least one byte
    }
    std::size_t count = 0;
    forEachBoundary(utf8, [&count, limit](std::size_t) { return ++count <= limit; });
    return count > limit;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
    if (count == 0) {
        return {};
    }
    std::size_t seen = 0;
    std::size_t cut = utf8.size();
    forEachBoundary(utf8, [&](std::size_t offset) {
        if (++seen == count) {
            cut = offset;
            return false;
        }
        return true;
    });
    return std::string(utf8.substr(0, cut));
}

} // namespace aurelune::text
