// palvio-devservice: the local stand-in for the business REST service.
//
// Lifecycle: read the options, open (and on first use seed) the database, bind 127.0.0.1,
// print the port as the first line on stdout, serve until SIGTERM or SIGINT, then shut
// down and remove the scratch database if there is one. Logs go to stderr.
#include "dispatcher.h"
#include "json_util.h"
#include "options.h"
#include "service.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace palvio::devservice {

namespace {

// Enough workers that requests held back by an injected delay, and long-lived streams,
// never starve the others; idle workers cost next to nothing.
constexpr size_t kWorkerThreads = 64;
// How long shutdown waits for running handlers. Workers that merely hold an idle
// keep-alive connection are not waited for; they would keep the process for seconds.
constexpr auto kShutdownGrace = std::chrono::milliseconds(2000);
// How long shutdown lets open event streams finish their responses.
constexpr auto kStreamEndGrace = std::chrono::milliseconds(500);

void log(const std::string &line) {
    std::cerr << "[devservice] " << line << std::endl;
}

void removeDatabaseFiles(const std::filesystem::path &path) {
    std::error_code ignored;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

std::filesystem::path makeScratchDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/palvio-devservice-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a scratch directory under " + pattern);
    }
    return pattern;
}

// Opens the database and seeds it when it holds no finished seed. A seed that was cut
// short (killed mid-way) leaves no "seeded" mark; such a file is started over.
void openDatabase(Service &service, const std::filesystem::path &path) {
    auto &db = service.db;
    auto lock = db.lock();
    if (service.options.resetDb) {
        removeDatabaseFiles(path);
    }
    bool fresh = db.open(path.string());
    if (fresh) {
        auto stmt = db.prepare("SELECT EXISTS(SELECT 1 FROM staff)");
        if (stmt.step() && stmt.integer(0) != 0) {
            log("the database holds an unfinished seed; starting it over");
            db.close();
            removeDatabaseFiles(path);
            fresh = db.open(path.string());
        }
    }
    if (!fresh) {
        log("using the existing data in " + path.string());
        return;
    }
    DemoSettings settings;
    settings.seed = service.options.seed;
    settings.sizes = service.options.sizes;
    settings.demoPassword = service.options.demoPassword;
    settings.anchorMs = nowMs() / 1000 * 1000;
    const auto started = std::chrono::steady_clock::now();
    db.beginBulkLoad();
    const SeedSummary summary = seedDemoData(db, settings);
    db.createIndexes();
    db.endBulkLoad();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    log("seeded " + std::to_string(settings.sizes.workspaces) + " workspaces, " +
        std::to_string(summary.customers) + " customers, " + std::to_string(summary.conversations) +
        " conversations, " + std::to_string(summary.messages) + " messages, " +
        std::to_string(summary.orders) + " bookings in " + std::to_string(elapsed.count()) + " ms");
}

int run(Options options) {
    // Stop signals are taken by sigwait() below, not by a handler; blocking them before
    // any thread starts keeps every worker from receiving them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::filesystem::path scratchDir;
    std::filesystem::path dbPath;
    const auto removeScratch = [&] {
        if (!scratchDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDir, ignored);
        }
    };

    Service service(std::move(options));
    try {
        if (service.options.dbPath) {
            dbPath = *service.options.dbPath;
        } else {
            scratchDir = makeScratchDir();
            dbPath = scratchDir / "devservice.db";
        }
        openDatabase(service, dbPath);
    } catch (const std::exception &e) {
        log(std::string("cannot prepare the database: ") + e.what());
        removeScratch();
        return 1;
    }

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_keep_alive_max_count(1000);
    // A reply goes out as headers, then body: without this, Nagle holds the body back until the
    // client's delayed ACK of the headers (40 ms on Linux) on a reused connection.
    server.set_tcp_nodelay(true);
    // Uploads over 16 MB are refused by their route with a sentence; far bigger bodies are not
    // even read into memory.
    server.set_payload_max_length(64 * 1024 * 1024);
    Dispatcher dispatcher(service, allRoutes());
    const auto handler = [&dispatcher](const httplib::Request &request,
                                       httplib::Response &response) {
        dispatcher.handle(request, response);
    };
    // Replies go out uncompressed: the library would brotli-compress every JSON reply at its
    // slowest setting when the client accepts it (Qt always does), which takes seconds for a
    // large list and gains nothing over loopback. The request object is the server's own,
    // not a constant, so dropping the header here is sound.
    server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        const_cast<httplib::Request &>(request).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    static constexpr const char *kAnyPath = ".*";
    server.Get(kAnyPath, handler);
    server.Post(kAnyPath, handler);
    server.Put(kAnyPath, handler);
    server.Patch(kAnyPath, handler);
    server.Delete(kAnyPath, handler);
    server.Options(kAnyPath, handler);
    // httplib answers a few requests itself before any handler runs (for example a POST
    // without a Content-Length); give those the same JSON error shape as ours. Replies of
    // our own always carry a Content-Type, which is how they are told apart.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &response) {
            if (response.has_header("Content-Type")) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const char *sentence = response.status == 400   ? "Malformed request body"
                                   : response.status == 413 ? "The request is too large"
                                                            : "The request could not be handled";
            response.set_content(toJsonText(QJsonObject{{"error", sentence}}), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));

    int port = service.options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        log("cannot listen on 127.0.0.1:" + std::to_string(service.options.port));
        service.db.close();
        removeScratch();
        return 1;
    }

    std::promise<void> served;
    auto servedFuture = served.get_future();
    std::atomic<bool> stopping = false;
    std::thread serverThread([&] {
        server.listen_after_bind();
        served.set_value();
        if (!stopping) {
            log("the server stopped on its own");
            kill(getpid(), SIGTERM);
        }
    });

    // The port is the first stdout line, so whoever started us can connect.
    std::cout << port << std::endl;
    log("listening on 127.0.0.1:" + std::to_string(port) + ", database " + dbPath.string());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
    log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    service.faults.shutdown();
    // Open event streams write the end of their responses (the server stops calling them
    // once it is stopped, which would cut them off instead), freeing their workers.
    service.events.shutdown();
    const auto streamsDeadline = std::chrono::steady_clock::now() + kStreamEndGrace;
    while (service.events.openCount() > 0 && std::chrono::steady_clock::now() < streamsDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.stop();

    // Done when the server loop has ended, or when no handler is running and every event
    // stream has written its end.
    const auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
    bool drained = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (servedFuture.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
            drained = true;
            break;
        }
        if (dispatcher.activeRequests() == 0 && service.events.openCount() == 0) {
            break;
        }
    }
    {
        // Taking the lock waits for a handler in the middle of a query to finish.
        auto lock = service.db.lock();
        service.db.close();
        removeScratch();
        if (!drained) {
            // Workers still hold keep-alive connections; they touch nothing that needs
            // tidying, and the database lock held here keeps them away from the closed
            // connection, so leave without waiting for them.
            log("stopped");
            std::cout.flush();
            std::_Exit(0);
        }
    }
    serverThread.join();
    log("stopped");
    return 0;
}

} // namespace

} // namespace palvio::devservice

int main(int argc, char **argv) {
    using namespace palvio::devservice;
    Options options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
    case ParseOutcome::Help:
        std::cout << Options::kUsage;
        return 0;
    case ParseOutcome::Invalid:
        std::cerr << "palvio-devservice: " << error << "\n" << Options::kUsage;
        return 2;
    case ParseOutcome::Run:
        break;
    }
    return run(std::move(options));
}
