// Every port of the station, opened from one table: which setting names the
// port and its default, what answers it, what its failure to open means and
// whether it is answered on a thread of its own. All listen on the address
// of `WEB-Server Bind`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "http/page_server.h"

namespace nembra {

enum class PortFailure {
    stopsTheStation,  // the station is not started ("not started: ...", exit code 0)
    leavesItOut,      // the station goes on without this port; one line says why
};

struct PortRow {
    std::string_view name;  // in the journal: "thermometer page"
    std::string_view portKey;
    std::uint16_t defaultPort = 0;
    // An empty value or 0 leaves the port closed; any other value that is
    // not a port is a failure to open it (see onFailure).
    bool mayBeOff = false;
    PageOperation answer;
    ErrorReport report;  // hears of errors that escape `answer`, on the port's thread
    PortFailure onFailure = PortFailure::stopsTheStation;
    // Answered on a thread of its own, so that a slow answer (a year of the
    // history) holds up neither the main loop nor the other ports. `answer`
    // and `report` are then called there, one request at a time, at a lower
    // priority (nice 10) than the main thread.
    bool ownThread = false;
};

class PageHost {
public:
    // Reads `WEB-Server Bind`, then opens the rows in order. Throws
    // NetworkError for a bad address, or naming the port and the reason when
    // a row that stops the station cannot be opened (the rows opened before
    // it close again). A row left out keeps its reason: see failure().
    PageHost(const SettingsList& settings, std::vector<PortRow> rows, PageServerLimits limits = {});
    // Closes every port, the last row's first, with its connections.
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // The port the row of that name listens on; none when it is not open.
    std::optional<std::uint16_t> port(std::string_view name) const;
    // Why the row of that name could not be opened; empty when it is open or
    // switched off.
    std::string failure(std::string_view name) const;

private:
    struct Port;
    const Port* find(std::string_view name) const;

    std::vector<std::unique_ptr<Port>> ports_;
};

}  // namespace nembra
