#pragma once

#include "demo_data.h"

#include <cstdint>
#include <optional>
#include <string>

namespace palvio::devservice {

// Everything the command line can set.
struct Options {
    int port = 0;                      // 0: any free port
    std::optional<std::string> dbPath; // none: a scratch file removed at exit
    bool resetDb = false;
    uint64_t seed = 1;
    DemoSizes sizes;
    std::optional<std::string> controlToken; // none: the control paths refuse everyone
    std::string demoPassword = "palvio-demo";
    std::optional<std::string> appleTestToken; // none: every Apple sign-in is refused
    std::string appleTestEmail = "owner@palvio.test";
    // Silence on an event stream longer than this gets a comment line, so proxies and
    // clients see the connection is alive.
    int streamKeepAliveMs = 15000;
    // Starts as a workspace without an AI key: smart replies come back empty.
    bool noAiKey = false;

    static constexpr const char *kUsage =
        "usage: palvio-devservice [--port N] [--db PATH] [--seed N] [--workspaces N]\n"
        "         [--customers N] [--conversations N] [--messages N] [--control-token T]\n"
        "         [--demo-password P] [--apple-test-token T] [--apple-test-email E]\n"
        "         [--stream-keepalive-ms N] [--reset-db] [--no-ai-key]\n";
};

enum class ParseOutcome { Run, Help, Invalid };

// Reads "--name value" and "--name=value" forms; on Invalid, `error` says what was wrong.
ParseOutcome parseOptions(int argc, char **argv, Options &options, std::string &error);

} // namespace palvio::devservice
