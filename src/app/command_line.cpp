/*
 * Decides from the arguments whether the station runs. No arguments means run. Exactly one --help
 * or --version gives text and exit code 0. Anything else gives an error naming the first argument
 * and exit code 2.
 */
#include "app/command_line.h"

namespace nembra {

namespace {

constexpr const char* kUsage = "usage: nembra [--help | --version]\n";

constexpr const char* kHelp =
    "nembra: a weather station for a USB HID thermometer, in the notification area or as a service.\n"
    "\n"
    "It keeps its files (settings.ini, zpt.txt, history.db) in $STATE_DIRECTORY when that is\n"
    "set, in ~/.local/state/nembra when installed under /usr, and beside its executable\n"
    "otherwise, and is configured in settings.ini, not on the command line. Without a display\n"
    "it runs headless. SIGTERM or SIGINT ends it in order.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    // Two arguments, even "--help --version", fall through to the error, which names "--help".
    if (arguments.size() == 1 && arguments[0] == "--help") return CommandLineAnswer{0, std::string(kHelp) + kUsage, {}};
    if (arguments.size() == 1 && arguments[0] == "--version")
        return CommandLineAnswer{0, std::string("nembra ") + kVersion + "\n", {}};
    // The usage line ends both the help text and this error.
    return CommandLineAnswer{2, {}, "nembra: unknown argument '" + arguments[0] + "'; " + kUsage};
}

}  // namespace nembra
