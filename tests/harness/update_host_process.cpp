/*
 * Runs a Python HTTPS server as a child process and steers it over two pipes, one JSON document
 * per line in each direction. The constructor spawns the child and blocks until its first output
 * line tells the port. After that, setting answers and fetching recorded requests both go through
 * command(), which writes one line and waits for one line back, so calls must not overlap. Closing
 * the child's standard input is the signal to end, and stop() resets each handle it gives up so
 * that it can run again.
 */
#include "update_host_process.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tevlora::updates::testing {
namespace {

std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Read as unsigned so that bytes from 0x80 up do not give a negative index. A line feed, 0x0A,
    // becomes "0a".
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

} // namespace

std::string TestPki::dir() {
    return TEVLORA_TEST_PKI_DIR;
}
std::string TestPki::ca() {
    return file("ca.pem");
}
std::string TestPki::file(const std::string& name) {
    return dir() + "/" + name;
}

UpdateHostProcess::UpdateHostProcess()
    : UpdateHostProcess(TestPki::file("server.pem"), TestPki::file("server.key")) {}

UpdateHostProcess::UpdateHostProcess(const std::string& cert, const std::string& key) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the
    // write end of its own input, closing it here would never bring end of input. The dup2 copies
    // made below do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = std::string(TEVLORA_TEST_HARNESS_DIR) + "/update_host.py";
    // Port 0 lets the system choose a free port, so several hosts can run side by side.
    std::vector<std::string> args = {
        TEVLORA_TEST_PYTHON, script, "--control", "--port", "0", "--cert", cert, "--key", key};
    // Points into the strings of args, which must stay unchanged until the spawn; the list ends
    // with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, TEVLORA_TEST_PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too; with the write end of its output still open in this
    // process, a read would block forever after the child died.
    close(in[0]);
    close(out[1]);
    to_host_ = in[1];
    from_host_ = fdopen(out[0], "r");
    // A throwing constructor gets no destructor call, so the pipes and a child that did start are
    // cleaned up by hand.
    if (spawned != 0 || !from_host_) {
        if (!from_host_) close(out[0]);
        if (spawned == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        close(to_host_);
        throw std::runtime_error("cannot start the update host");
    }
    char* line = nullptr;
    size_t capacity = 0;
    // Blocks until the host prints a line or closes its output; an empty result means it ended
    // without reporting a port.
    const ssize_t length = getline(&line, &capacity, from_host_);
    std::string first = length > 0 ? std::string(line, length) : std::string();
    free(line);
    if (first.empty()) {
        stop();
        throw std::runtime_error("the update host did not start");
    }
    port_ = nlohmann::json::parse(first).at("port").get<int>();
}

UpdateHostProcess::~UpdateHostProcess() {
    stop();
}

void UpdateHostProcess::stop() {
    if (to_host_ >= 0) close(to_host_); // end of input stops the host
    to_host_ = -1;
    if (from_host_) fclose(from_host_);
    from_host_ = nullptr;
    if (pid_ > 0) {
        // Up to 100 polls 50 ms apart give the host about five seconds to end by itself before it
        // is killed. Either way waitpid collects it, so no zombie remains.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string UpdateHostProcess::host(const std::string& name) const {
    return name + ":" + std::to_string(port_);
}

std::string UpdateHostProcess::url(const std::string& path, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
}

nlohmann::json UpdateHostProcess::command(const nlohmann::json& command) {
    // dump() without indentation escapes line breaks inside strings, so a command always takes
    // exactly one line.
    const std::string line = command.dump() + "\n";
    // A pipe may accept only part of the line, so writing goes on from the last byte taken.
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = write(to_host_, line.data() + sent, line.size() - sent);
        if (n <= 0) throw std::runtime_error("the update host is gone");
        sent += static_cast<std::size_t>(n);
    }
    char* reply = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&reply, &capacity, from_host_);
    std::string text = length > 0 ? std::string(reply, length) : std::string();
    free(reply);
    if (text.empty()) throw std::runtime_error("the update host did not answer");
    return nlohmann::json::parse(text);
}

void UpdateHostProcess::answer(nlohmann::json answer) {
    // JSON strings must be UTF-8 and dump() throws on other bytes, so a binary body travels as
    // hex. The parameter is a copy; the caller's object keeps its body.
    if (answer.contains("body")) {
        answer["body_hex"] = to_hex(answer["body"].get<std::string>());
        answer.erase("body");
    }
    // A reply without "ok" counts as a refusal.
    if (command({{"answer", answer}}).value("ok", false) != true)
        throw std::runtime_error("the update host refused the answer");
}

std::vector<RecordedRequest> UpdateHostProcess::requests() {
    std::vector<RecordedRequest> result;
    const nlohmann::json reply = command({{"requests", true}});
    for (const auto& entry : reply.at("requests")) {
        RecordedRequest request{entry.at("request_line").get<std::string>(), {}};
        // Headers arrive as name and value pairs rather than an object, so repeated names and
        // their order survive.
        for (const auto& header : entry.at("headers"))
            request.headers.emplace_back(header.at(0).get<std::string>(),
                                         header.at(1).get<std::string>());
        result.push_back(std::move(request));
    }
    return result;
}

} // namespace tevlora::updates::testing
