#include "core/records/text_direction.h"

namespace palvio {

namespace {

bool isRightToLeftLetter(char16_t unit) {
    return (unit >= 0x0590 && unit <= 0x077F)     // Hebrew, Arabic, Syriac, Arabic Supplement
           || (unit >= 0x08A0 && unit <= 0x08FF)  // Arabic Extended-A
           || (unit >= 0xFB1D && unit <= 0xFDFF)  // Hebrew and Arabic presentation forms A
           || (unit >= 0xFE70 && unit <= 0xFEFF); // Arabic presentation forms B
}

bool isLeftToRightLetter(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= 0x00C0 && unit <= 0x024F)     // Latin-1 letters and Latin Extended A/B
           || (unit >= 0x0400 && unit <= 0x04FF)  // Cyrillic
           || (unit >= 0x0900 && unit <= 0x097F); // Devanagari
}

} // namespace

Script::Direction Script::of(QStringView text) {
    // The first strong letter of either class decides.
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (isLeftToRightLetter(unit))
            return Direction::leftToRight;
        if (isRightToLeftLetter(unit))
            return Direction::rightToLeft;
    }
    return Direction::leftToRight;
}

} // namespace palvio
