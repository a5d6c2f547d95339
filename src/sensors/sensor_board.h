// Every sensor the station knows, as the rest of the station shows them:
// each one's samples with its settings applied (label, offsets, switched
// off; see core/sensor_settings.h), its dew point, whether it answers, and
// which one gives the station's reading: the station's own thermometer
// while it is there, otherwise the one SensorChoice picks. Plain; one
// thread at a time.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/sensor_list.h"
#include "core/sensor_sample.h"
#include "core/sensor_settings.h"
#include "core/settings.h"
#include "sensors/sensor_choice.h"

namespace nembra {

class SensorBoard {
public:
    using Warning = std::function<void(const std::string& line)>;

    struct Change {
        bool list = false;   // list() changed
        bool shown = false;  // besideShown() changed
    };

    // `settings` holds the sensors' settings; `wanted` is the setting
    // Sensor. `warn` hears one line for a sensor switched off and for an
    // offset that does not convert (the sources name each sensor they find).
    SensorBoard(SettingsList settings, std::string wanted, Warning warn);

    Change sample(const SensorSample& sample);
    Change lost(const std::string& name);
    // Whether the station's own thermometer is attached (its reports are
    // samples too); while it is, it is the shown sensor.
    Change setOwnPresent(bool present);

    const SensorList& list() const { return list_; }
    // The reading of the chosen sensor beside the own thermometer, offset
    // applied, whether the own thermometer is there or not.
    const std::optional<SensorChoice::Shown>& besideShown() const { return choice_.shown(); }

private:
    struct Known {
        SensorSettings settings;
        std::size_t index;  // in list_; a sensor switched off has none
    };

    Known& know(const std::string& name);
    SensorReading calibrated(const SensorSample& sample, const SensorSettings& settings) const;
    bool markShown();

    SettingsList settings_;
    Warning warn_;
    SensorChoice choice_;
    std::map<std::string, Known> known_;
    SensorList list_;
    bool ownPresent_ = false;
};

}  // namespace nembra
