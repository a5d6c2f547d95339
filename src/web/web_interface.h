// The station's two web servers and their page operations: the thermometer
// page and the camera page, each on the port of its setting.
#pragma once

#include <memory>

#include <QHostAddress>

#include "web/camera_responder.h"
#include "web/page_server.h"
#include "web/thermo_responder.h"

namespace nembra {

class StationState;
class ChannelMatrix;

class WebInterface {
public:
    // Opens the thermometer port, then the camera port. Throws NetworkError
    // when either cannot be opened. `report` hears of errors that escape a
    // page operation (a failed save).
    WebInterface(StationState& state, ChannelMatrix& channels, ErrorReport report, PageServerLimits limits = {});
    ~WebInterface();

    PageServer& thermoServer() { return *thermoServer_; }
    PageServer& cameraServer() { return *cameraServer_; }
    const ThermoResponder& thermometer() const { return thermo_; }
    // From WEB-Server Bind, read once: the history's page listens there too.
    const QHostAddress& listenAddress() const { return listenAddress_; }

private:
    QHostAddress listenAddress_;
    ThermoResponder thermo_;
    CameraResponder camera_;
    std::unique_ptr<PageServer> thermoServer_;
    std::unique_ptr<PageServer> cameraServer_;
};

}  // namespace nembra
