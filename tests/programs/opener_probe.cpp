// Runs Weft's link-opening service against the real desktop: starts the shell (GTK backend, no
// window) with the service, carries out the requests given on the command line one after the
// other from a worker thread, prints one line per outcome ("ok" or "error: <text>") and ends.
//
//     weft_opener_probe open URL | reveal PATH | wait MILLISECONDS ...
//
// An opening is reported once the desktop has started the handler (or failed to); a reveal
// returns once the file manager is being asked, and "wait" gives the desktop time to be asked
// before the probe ends.
#include "weft/app.hpp"
#include "weft/gtk_backend.hpp"
#include "weft/services/opener.hpp"

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> requests;
    for (int i = 1; i + 1 < argc; i += 2)
        requests.emplace_back(argv[i], argv[i + 1]);

    auto opener = std::make_shared<weft::Opener>();
    weft::Builder shell;
    shell.backend(weft::make_gtk_backend);
    shell.service(opener);
    std::thread worker;
    shell.setup([&](weft::App& app) -> weft::Result<void> {
        worker = std::thread([&, handle = app.handle()] {
            for (const auto& [verb, argument] : requests) {
                if (verb == "wait") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument)));
                    continue;
                }
                // An opening that started is "ok" once the desktop has started its handler.
                std::promise<weft::Result<void>> outcome;
                auto done = verb == "open"
                                ? opener->open_url(argument,
                                                   [&outcome](weft::Result<void> opened) {
                                                       outcome.set_value(std::move(opened));
                                                   })
                                : opener->reveal_path(argument);
                if (done && verb == "open") done = outcome.get_future().get();
                if (done)
                    std::printf("ok\n");
                else
                    std::printf("error: %s\n", done.error().message.c_str());
            }
            std::fflush(stdout);
            handle.exit(0);
        });
        return {};
    });

    weft::AppDefinition definition;
    definition.identifier = "com.ondrik.tevlora.opener-probe";
    auto code = shell.run_until_exit(std::move(definition));
    if (worker.joinable()) worker.join();
    if (!code) {
        std::fprintf(stderr, "%s\n", code.error().message.c_str());
        return 101;
    }
    return *code;
}
