#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tevlora::updates::testing {

// Certificates of the test PKI (tests/harness/pki.py) in this build tree.
struct TestPki {
    static std::string dir();
    static std::string ca();
    static std::string file(const std::string& name);
};

// One request as the host received it: the request line and the headers in order.
struct RecordedRequest {
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The loopback HTTPS update host (tests/harness/update_host.py --control) as a child process
// on an ephemeral port. The host ends when this object is destroyed.
class UpdateHostProcess {
  public:
    // Starts the host with the given certificate and key; throws std::runtime_error on failure.
    UpdateHostProcess(const std::string& cert, const std::string& key);
    // Starts the host with the test CA's localhost certificate.
    UpdateHostProcess();
    ~UpdateHostProcess();
    UpdateHostProcess(const UpdateHostProcess&) = delete;
    UpdateHostProcess& operator=(const UpdateHostProcess&) = delete;

    int port() const { return port_; }
    // <host>:<port>
    std::string host(const std::string& name = "localhost") const;
    // https://<host>:<port><path>
    std::string url(const std::string& path = "/latest.json",
                    const std::string& host = "localhost") const;

    // Sets the answer for a path; `answer` holds the fields of update_host.Answer, with the
    // body as raw bytes in "body" (sent hex-encoded) and "path" (default /latest.json).
    void answer(nlohmann::json answer);
    std::vector<RecordedRequest> requests();

  private:
    void stop();
    nlohmann::json command(const nlohmann::json& command);

    pid_t pid_ = -1;
    int to_host_ = -1;
    FILE* from_host_ = nullptr;
    int port_ = 0;
};

} // namespace tevlora::updates::testing
