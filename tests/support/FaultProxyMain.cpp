// velmora-faultproxy: the fault proxy as a program, for scripts. It says "listening PORT" and then
// takes one command a line on its standard input:
//   cut              close every link
//   cut MS           close every link, and every new one as it comes, for MS milliseconds
//   stall MS         hold all traffic for MS milliseconds
//   delay UP DOWN    milliseconds added towards the server and towards the client
//   upstream PORT    links made from now on go to this port
//   links            print the number of open links
// It ends when its input ends, or after --lifetime seconds whatever happens.
#include "tests/support/FaultProxy.h"

#include <CLI/CLI.hpp>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

using velmora::testing::FaultProxy;

int main(int argc, char** argv) {
    std::uint16_t upstream = 0, listen = 0;
    double lifetime = 3600;
    CLI::App cli{"A loopback TCP proxy that injects faults on command"};
    cli.add_option("--upstream", upstream, "port of the server on 127.0.0.1")->required();
    cli.add_option("--listen", listen, "port to listen on (0: a free one)");
    cli.add_option("--lifetime", lifetime, "seconds after which the proxy stops by itself")->check(CLI::Range(1.0, 86400.0));
    CLI11_PARSE(cli, argc, argv);

    std::unique_ptr<FaultProxy> proxy;
    try {
        proxy = std::make_unique<FaultProxy>(upstream, listen);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-faultproxy: cannot listen: %s\n", e.what());
        return 1;
    }
    std::printf("listening %u\n", proxy->port());
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
    std::string pending, line;
    bool open = true;
    while (std::chrono::steady_clock::now() < end) {
        const std::size_t eol = pending.find('\n');
        if (eol == std::string::npos) {
            if (!open) break;
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (::poll(&in, 1, 200) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) open = false;
            else pending.append(chunk, static_cast<std::size_t>(n));
            if (!open && !pending.empty() && pending.back() != '\n') pending += '\n';
            continue;
        }
        line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        long a = -1, b = -1;
        if (verb == "cut" && (words >> a) && a >= 0) {
            proxy->cutFor(std::chrono::milliseconds(a));
        } else if (verb == "cut") {
            proxy->cutAll();
        } else if (verb == "stall" && (words >> a) && a >= 0) {
            proxy->stall(std::chrono::milliseconds(a));
        } else if (verb == "delay" && (words >> a >> b) && a >= 0 && b >= 0) {
            proxy->setDelay(std::chrono::milliseconds(a), std::chrono::milliseconds(b));
        } else if (verb == "upstream" && (words >> a) && a > 0 && a < 65536) {
            proxy->setUpstream(static_cast<std::uint16_t>(a));
        } else if (verb == "links") {
            std::printf("links %zu\n", proxy->linkCount());
        } else if (!verb.empty()) {
            std::fprintf(stderr, "velmora-faultproxy: not understood: %s\n", line.c_str());
            continue;
        }
        std::printf("ok %s\n", verb.c_str());
        std::fflush(stdout);
    }
    return 0;
}
