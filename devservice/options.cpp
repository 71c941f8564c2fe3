/*
 * Turns the command line into an Options by matching each argument against two bare flags and then
 * a table of setters, where a setter parses, checks and stores one value. Arguments are handled
 * from left to right, so a repeated option keeps its last value and the first bad argument ends
 * the run. Fields stored before a Help or Invalid result stay changed. The rules on empty tokens
 * are checked after the loop, on the final values.
 */
#include "options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

namespace palvio::devservice {

namespace {

// Both bounds are inclusive, and `out` is written only on success. The whole text must be the
// number: "80x" parses 80 but stops before the end, so it fails, as do an empty text, a leading
// space or plus sign, and a value too big for int64_t.
bool readNumber(std::string_view text, int64_t min, int64_t max, int64_t &out) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

ParseOutcome parseOptions(int argc, char **argv, Options &options, std::string &error) {
    using Setter = std::function<bool(std::string_view)>;
    const auto intOption = [&](int &target, int64_t min, int64_t max) -> Setter {
        // `min` and `max` are captured by copy because they die when intOption returns, while
        // `target` refers to a field of the caller's Options.
        return [&target, min, max](std::string_view value) {
            int64_t number = 0;
            if (!readNumber(value, min, max, number)) {
                return false;
            }
            target = static_cast<int>(number);
            return true;
        };
    };
    const auto textOption = [](std::string &target) -> Setter {
        return [&target](std::string_view value) {
            target = value;
            return true;
        };
    };
    const auto optionalText = [](std::optional<std::string> &target) -> Setter {
        return [&target](std::string_view value) {
            target = std::string(value);
            return true;
        };
    };

    // Upper bounds keep a typo from asking for billions of rows.
    const std::map<std::string_view, Setter> valued{
        {"--port", intOption(options.port, 0, 65535)},
        {"--db", optionalText(options.dbPath)},
        {"--seed",
         [&](std::string_view value) {
             int64_t number = 0;
             // The lower bound of 0 keeps the cast to unsigned from turning a negative seed into a
             // huge one.
             if (!readNumber(value, 0, INT64_MAX, number)) {
                 return false;
             }
             options.seed = static_cast<uint64_t>(number);
             return true;
         }},
        {"--workspaces", intOption(options.sizes.workspaces, 1, 100)},
        {"--customers", intOption(options.sizes.customers, 0, 10000000)},
        {"--conversations", intOption(options.sizes.conversations, 0, 10000000)},
        {"--messages", intOption(options.sizes.messages, 0, 100000)},
        {"--control-token", optionalText(options.controlToken)},
        {"--demo-password", textOption(options.demoPassword)},
        {"--apple-test-token", optionalText(options.appleTestToken)},
        {"--apple-test-email", textOption(options.appleTestEmail)},
        {"--stream-keepalive-ms", intOption(options.streamKeepAliveMs, 10, 3600000)},
    };

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return ParseOutcome::Help;
        }
        if (arg == "--reset-db") {
            options.resetDb = true;
            continue;
        }
        if (arg == "--no-ai-key") {
            options.noAiKey = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only the first '=' splits, so "--demo-password=a=b" sets "a=b", and "--db=" supplies an
        // empty value rather than none.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto it = valued.find(name);
        if (it == valued.end()) {
            error = "unknown option " + std::string(arg);
            return ParseOutcome::Invalid;
        }
        if (!value) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return ParseOutcome::Invalid;
            }
            // The next argument is taken as it stands, even with leading dashes, and advancing `i`
            // keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        if (!it->second(*value)) {
            error = "bad value for " + std::string(name) + ": " + std::string(*value);
            return ParseOutcome::Invalid;
        }
    }
    // "--control-token=" leaves the optional set but empty, which differs from never giving the
    // option.
    if (options.controlToken && options.controlToken->empty()) {
        error = "--control-token must not be empty";
        return ParseOutcome::Invalid;
    }
    if (options.appleTestToken && options.appleTestToken->empty()) {
        error = "--apple-test-token must not be empty";
        return ParseOutcome::Invalid;
    }
    return ParseOutcome::Run;
}

} // namespace palvio::devservice
