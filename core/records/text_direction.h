#pragma once

#include <QStringView>
#include <Qt>

namespace palvio {

// Decides which way customer text runs, by its first strong letter: Hebrew, Arabic and Syriac
// make it right-to-left unless a Latin, Cyrillic or Devanagari letter comes first.
// Digits, punctuation, emoji and other scripts do not count, so "123 😀" stays left-to-right.
class Script {
public:
    enum class Direction { leftToRight, rightToLeft };

    static Direction of(QStringView text);
    static bool isRtl(QStringView text) { return of(text) == Direction::rightToLeft; }
    static Qt::Alignment alignFor(QStringView text) {
        return isRtl(text) ? Qt::AlignRight : Qt::AlignLeft;
    }
};

} // namespace palvio
