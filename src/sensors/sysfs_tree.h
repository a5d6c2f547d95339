// The thermometers the kernel shows under a sysfs root: 1-wire probes in
// sys/bus/w1/devices/<rom id>/w1_slave and hwmon channels in
// sys/class/hwmon/hwmonN/{name,device,temp*_input,humidity*_input,*_label}.
// A hwmon chip is named by its `name` and the path its `device` link leads
// to, never by its hwmonN number, which changes between boots.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/sensor_sample.h"
#include "sensors/sensor_names.h"

namespace nembra {

struct SysfsSensor {
    std::string name;  // "w1-28-0316a279d6ff", "hwmon-sht3x-i2c-1-44-temp1"
    SensorKind kind = SensorKind::other;
    std::string label;                      // a hwmon channel's label, if it has one
    std::filesystem::path temperatureFile;  // w1_slave or tempN_input; empty for humidity alone
    std::filesystem::path humidityFile;     // humidityN_input, if the chip has one
};

// The root named by NEMBRA_SYSFS_ROOT (a fake tree for tests), else "/".
std::filesystem::path sysfsRoot();

// Every 1-wire thermometer, then every hwmon channel, each group by name.
// Probes the kernel shows twice (hwmon's w1_slave_temp) are read once, as
// 1-wire. A tree that changes meanwhile gives what could be listed.
std::vector<SysfsSensor> scanSysfs(const std::filesystem::path& root);

struct SysfsRead {
    enum class Status { reading, failed, gone };
    Status status = Status::failed;
    SensorSample sample;  // when read
    std::string problem;  // when not
};

// One read; a 1-wire read waits for the probe's conversion (up to 750 ms).
SysfsRead readSysfsSensor(const SysfsSensor& sensor);

}  // namespace nembra
