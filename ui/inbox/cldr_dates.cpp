/*
 * Formats times with ICU in US English, from a CLDR skeleton or a finished pattern. A skeleton is
 * first resolved to a pattern by ICU's generator, and from there both routes share one helper.
 * Patterns and formatters are cached per thread, as a SimpleDateFormat must not be shared between
 * threads without locking. An ICU failure or an invalid time gives an empty string.
 */
#include "ui/inbox/cldr_dates.h"

#include <QHash>
#include <memory>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace palvio {

namespace {

icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

const icu::Locale &usEnglish() {
    static const icu::Locale locale("en", "US");
    return locale;
}

// Formatters are costly to make and used for every row on screen; each thread keeps its own.
icu::SimpleDateFormat *formatter(const QString &pattern) {
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    // The raw pointer stays good for the thread's lifetime: the cache holds a share of each
    // formatter and never removes one.
    if (auto found = formatters.value(pattern))
        return found.get();
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), usEnglish(), status);
    if (U_FAILURE(status))
        return nullptr;
    formatters.insert(pattern, format);
    return format.get();
}

QString format(const QDateTime &when, const QString &pattern) {
    icu::SimpleDateFormat *format = formatter(pattern);
    if (!format || !when.isValid())
        return {};
    // The formatter follows the zone Qt's local time uses at the moment of the call.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // setTimeZone copies the zone, so the unique_ptr may free it on return.
    format->setTimeZone(*zone);
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace

QString CldrDates::skeleton(const QDateTime &when, const QString &skeleton) {
    thread_local QHash<QString, QString> patterns;
    QString pattern = patterns.value(skeleton);
    // An empty pattern means not cached yet. "MMMd", for example, resolves to "MMM d", which
    // prints "Mar 5". Failures are not stored, so the next call tries again.
    if (pattern.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(usEnglish(), status));
        if (U_FAILURE(status))
            return {};
        const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
        if (U_FAILURE(status))
            return {};
        pattern = fromIcu(best);
        patterns.insert(skeleton, pattern);
    }
    return format(when, pattern);
}

QString CldrDates::pattern(const QDateTime &when, const QString &pattern) {
    return format(when, pattern);
}

} // namespace palvio
