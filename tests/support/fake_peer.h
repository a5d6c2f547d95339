// Starts one of the Python fake services of tests/fakes as a child process and
// reads the "KEY value" lines it prints once it listens. The service runs
// until its standard input closes, which the destructor does.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <map>
#include <string>
#include <vector>

namespace nembra::test {

class FakePeer {
public:
    // script: a file in tests/fakes; args follow it; keys: the lines to wait for.
    FakePeer(const std::string& script, const std::vector<std::string>& args, const std::vector<std::string>& keys);
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    const std::string& operator[](const std::string& key) const { return values_.at(key); }
    int port(const std::string& key) const { return std::stoi(values_.at(key)); }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::map<std::string, std::string> values_;
};

// A TCP port on 127.0.0.1 that nothing listens on.
int closedPort();

// A socket connected to the port on 127.0.0.1. Throws std::runtime_error
// when nothing answers.
int connectToLoopback(std::uint16_t port);

}  // namespace nembra::test
