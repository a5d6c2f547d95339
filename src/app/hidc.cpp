#include "app/hidc.h"

#include "app/station.h"
#include "publish/http_client.h"
#include "publish/microblog.h"
#include "web/web_interface.h"

namespace nembra {

HIDC::HIDC(Station& station) : station_(station) {
    // Construction order: the HID controller, the thermometer server, the
    // camera server, the notice window, the tray menu and icon, the HTTP client.
    web_ = std::make_unique<WebInterface>(station_);

    // Last: the HTTPS client with its cookie store and TLS layer, and the
    // microblog client on it.
    const StationState& state = station_.state();
    httpClient_ = std::make_unique<HttpClient>(state.settingValue("Twitter_ca"));
    microblog_ = std::make_unique<Microblog>(*httpClient_, state.settingValue("Twitter_host"));
}

HIDC::~HIDC() {
    // The tick and the publishing round finish before anything they use goes.
    station_.stopTicking();
    web_.reset();
}

void HIDC::showTemperature(const std::string& text, const std::string& hint) {
    (void)text;
    (void)hint;
}

void HIDC::trayBalloon(std::int16_t kind, const std::string& text, const std::string& title) {
    (void)kind;
    (void)text;
    (void)title;
}

}  // namespace nembra
