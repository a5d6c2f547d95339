// The command line: `--help` and `--version` print and end the run; the
// station takes no other argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nembra {

inline constexpr const char* kVersion = NEMBRA_VERSION;

struct CommandLineAnswer {
    int exitCode = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Nothing when the station is to run; otherwise what to print and the exit
// code (0 for --help and --version, 2 for anything else).
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments);

}  // namespace nembra
