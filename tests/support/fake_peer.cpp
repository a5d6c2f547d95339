/*
 * Runs a fake service script under /usr/bin/python3 as a child process, with pipes on its standard
 * input and output. It collects the "KEY value" lines the child prints until enough keys are
 * stored, then checks that every wanted key came. On destruction it closes the child's input and
 * reaps the child. Loopback helpers give tests a port with no listener and a connected client
 * socket.
 */
#include "support/fake_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace nembra::test {

FakePeer::FakePeer(const std::string& script, const std::vector<std::string>& args,
                   const std::vector<std::string>& keys) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string path = std::string(NEMBRA_FAKES_DIR) + "/" + script;
    pid_ = fork();
    if (pid_ == 0) {
        // In the child, the pipe ends become standard input and output before exec.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        // The fakes directory goes on the module path so the scripts can import their shared code.
        setenv("PYTHONPATH", NEMBRA_FAKES_DIR, 1);
        setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::FILE* lines = fdopen(out[0], "r");
    char buffer[4096];
    // The loop stops when as many distinct keys are stored as were asked for, wanted or not, or at
    // end of output. A repeated key overwrites its value without raising the count. A line without
    // a space is dropped.
    while (values_.size() < keys.size() && std::fgets(buffer, sizeof buffer, lines)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto space = line.find(' ');
        if (space != std::string::npos) values_[line.substr(0, space)] = line.substr(space + 1);
    }
    // Output the child prints after this is no longer read. The check below throws for any wanted
    // key that never came.
    std::fclose(lines);
    for (const auto& key : keys)
        if (!values_.count(key)) throw std::runtime_error(script + " did not report " + key);
}

// Closing stdin is what ends the service, so waitpid returns only once it has exited.
FakePeer::~FakePeer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// Binding to port 0 lets the system pick a free loopback port, which is read back before the
// socket closes, leaving the port unused.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

int connectToLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("connect failed");
    }
    return fd;
}

}  // namespace nembra::test
