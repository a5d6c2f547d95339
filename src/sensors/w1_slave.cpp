/*
 * Parses the two lines of a w1_slave file. The first must contain "crc=", must not be an all-zero
 * scratchpad, and must end in " YES". The number after "t=" on the second line is taken as m°C,
 * checked against the power-up value and a range, and converted by centiFromMilli.
 */
#include "sensors/w1_slave.h"

#include <charconv>

#include "sensors/sensor_names.h"

namespace nembra {

namespace {

constexpr std::int64_t kPowerUpMilli = 85000;
constexpr std::size_t kScratchpadBytes = 9;

W1Reading rejected(std::string problem) { return {W1Reading::Status::rejected, 0, std::move(problem)}; }

std::pair<std::string_view, std::string_view> splitLines(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

// Whether the line starts with the nine bytes "00 00 ... 00".
bool zeroScratchpad(std::string_view line) {
    // Nine bytes printed as two hex digits and a space each, less the final space, take 26
    // characters, so a shorter line cannot be all zeros.
    if (line.size() < kScratchpadBytes * 3 - 1) return false;
    for (std::size_t i = 0; i < kScratchpadBytes; ++i)
        if (line.substr(i * 3, 2) != "00") return false;
    return true;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

W1Reading parseW1Slave(std::string_view text) {
    const auto [crcLine, valueLine] = splitLines(text);
    if (crcLine.find("crc=") == std::string_view::npos) return rejected("no CRC line");
    // The CRC of nine zero bytes is zero, so the kernel says YES for a bus
    // where nothing answers.
    if (zeroScratchpad(crcLine)) return {W1Reading::Status::gone, 0, "all-zero scratchpad"};
    // Trailing spaces and a carriage return are trimmed first, so "crc=57 YES\r" still ends in "
    // YES".
    std::string_view crc = crcLine;
    while (!crc.empty() && (crc.back() == '\r' || crc.back() == ' ')) crc.remove_suffix(1);
    if (!endsWith(crc, " YES")) return rejected("CRC mismatch");

    const std::size_t at = valueLine.find("t=");
    if (at == std::string_view::npos) return rejected("no temperature");
    // For "t=23125", from_chars reads 23125 and stops at the newline. A text with no newline
    // leaves valueLine empty and is rejected as "no temperature".
    const std::string_view digits = valueLine.substr(at + 2);
    std::int64_t milli = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), milli);
    if (error != std::errc() || end == digits.data()) return rejected("unreadable temperature");
    if (milli == kPowerUpMilli) return rejected("power-up value 85.000");
    // The bounds are in m°C, -60.000 to 130.000 °C inclusive; a value outside them is rejected,
    // not clamped.
    if (milli < -60000 || milli > 130000) return rejected("temperature out of range");
    return {W1Reading::Status::reading, static_cast<std::int32_t>(centiFromMilli(milli)), {}};
}

}  // namespace nembra
