/*
 * Keeps the list of attached HID devices in step with the backend and passes their events to the
 * handlers the station sets. Each pass asks the backend for the attached devices and compares
 * identities with planPass. It then reports unplug and removal for each vanished device, arrival
 * for each new one, and finally a device change. A device is opened only when it is checked out.
 * Its reports reach the data handler only when a data handler is set and the device's kind decodes
 * reports. HidDevice guards its link with a mutex and caches its strings.
 */
#include "devices/hid_controller.h"

#include "devices/device_pass.h"
#include "devices/hid_reader.h"

namespace nembra {

// ---- HidDevice

HidDevice::HidDevice(HidBackend& backend, HidDeviceInfo info)
    : backend_(backend), info_(std::move(info)), kind_(findKind(info_)) {}

// The reader goes first, because it reads through this device's link, which dies with the device.
HidDevice::~HidDevice() {
    if (reader_) reader_->stop();
}

std::u16string HidDevice::cachedString(std::u16string& cache, HidString which) {
    // An empty cache may mean not yet read or empty on the device; either way the backend is asked
    // again, under the link lock.
    if (cache.empty()) {
        std::lock_guard guard(linkMutex_);
        cache = backend_.readString(info_.path, link_.get(), which);
    }
    return cache;
}

std::u16string HidDevice::productString() { return cachedString(product_, HidString::product); }
std::u16string HidDevice::serialNumberString() { return cachedString(serial_, HidString::serial); }

// From the system's device list, never through the open link: a read
// through the link may keep the device's strings for later reads, which
// would change what the removal's texts say of a device already gone.
std::u16string HidDevice::freshSerialNumber() { return backend_.readString(info_.path, nullptr, HidString::serial); }

const std::string& HidDevice::boardId() {
    const RelayProtocol* relays = kind_ ? kind_->relays : nullptr;
    // The board id is kept only after a successful decode; a failed or undecodable read is retried
    // on the next call, and the empty id is returned meanwhile.
    if (boardIdRead_ || !relays || !relays->decodeState) return boardId_;
    std::vector<std::uint8_t> buffer(relays->stateReportSize, 0x00);  // report 0
    const int n = readFeatureReport(buffer.data(), buffer.size());
    // Byte 0 is the report ID, so the state starts after it; a length of 1 or less carries none.
    if (n > 1)
        if (const auto state = relays->decodeState(buffer.data() + 1, std::size_t(n - 1))) {
            boardId_ = state->boardId;
            boardIdRead_ = true;
        }
    return boardId_;
}

bool HidDevice::isOpen() const {
    std::lock_guard guard(linkMutex_);
    return link_ != nullptr;
}

bool HidDevice::writeOutputReport(const std::uint8_t* data, std::size_t size) {
    std::lock_guard guard(linkMutex_);
    return link_ && link_->write(data, size);
}

bool HidDevice::writeFeatureReport(const std::uint8_t* data, std::size_t size) {
    std::lock_guard guard(linkMutex_);
    return link_ && link_->sendFeature(data, size);
}

int HidDevice::readFeatureReport(std::uint8_t* buffer, std::size_t size) {
    std::lock_guard guard(linkMutex_);
    return link_ ? link_->getFeature(buffer, size) : -1;
}

bool HidDevice::setOutputs(std::uint8_t mask) {
    if (!kind_ || !kind_->encodeOutputs) return false;
    const std::vector<std::uint8_t> report = kind_->encodeOutputs(mask);
    return writeOutputReport(report.data(), report.size());
}

// ---- HidController

HidController::HidController(std::unique_ptr<HidBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) return;
    backend_->watch([this] { deviceChange(); });
    // Queued, so it runs from the event loop after construction; forced, so the device-change
    // handler runs even when the start-up list is empty.
    QMetaObject::invokeMethod(
        this, [this] { deviceChange(true); }, Qt::QueuedConnection);
}

HidController::~HidController() {
    for (auto& device : devices_)
        if (device->reader_) device->reader_->stop();
    devices_.clear();
}

void HidController::setOnEnumerate(EnumerateHandler handler) { onEnumerate_ = std::move(handler); }

void HidController::setOnDeviceChange(ChangeHandler handler) {
    onDeviceChange_ = std::move(handler);
    // Setting the handler runs a pass at once, but the handler is called only if that pass finds a
    // change.
    if (onDeviceChange_) deviceChange();
}

void HidController::setOnDeviceData(DataHandler handler) {
    onDeviceData_ = std::move(handler);
    for (auto& device : devices_) startReader(*device);
}

void HidController::setOnArrival(DeviceHandler handler) { onArrival_ = std::move(handler); }
void HidController::setOnRemoval(DeviceHandler handler) { onRemoval_ = std::move(handler); }
void HidController::setOnDeviceUnplug(DeviceHandler handler) { onDeviceUnplug_ = std::move(handler); }

int HidController::enumerate() {
    int offered = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        HidDevice& device = *devices_[i];
        // A device whose reader met an error is neither offered nor counted.
        if (device.lost_) continue;
        ++offered;
        // A handler returning false ends the walk; the device it refused is still counted.
        if (onEnumerate_ && !onEnumerate_(device, static_cast<int>(i))) break;
    }
    return offered;
}

bool HidController::checkOut(HidDevice& device) {
    // A device is checked out once; a later call, or a call on a lost device, returns false.
    if (device.checkedOut_ || device.lost_) return false;
    device.checkedOut_ = true;
    try {
        auto link = backend_->open(device.path());
        std::lock_guard guard(device.linkMutex_);
        device.link_ = std::move(link);
    } catch (const HidOpenError& e) {
        // A failed open still counts as checked out, so it is not retried until the device
        // vanishes and is found again.
        device.openError_ = e.what();
    }
    startReader(device);
    return true;
}

void HidController::startReader(HidDevice& device) {
    if (!onDeviceData_ || !device.checkedOut_ || device.reader_ || device.lost_) return;
    if (!device.isOpen()) return;
    // A device whose reports mean nothing to the station (a relay board) is
    // not read: no thread waking ten times a second for it.
    if (!device.kind_ || !device.kind_->decodeReport) return;
    HidDevice* target = &device;
    // The callbacks hold a raw pointer to the device, and every path that destroys a device stops
    // its reader first.
    device.reader_ = std::make_unique<HidReader>(
        *device.link_, this, [this, target](const std::vector<std::uint8_t>& report) { deliver(*target, report); },
        [target] { target->lost_ = true; });
}

void HidController::deliver(HidDevice& device, const std::vector<std::uint8_t>& report) {
    if (!onDeviceData_ || report.empty()) return;
    onDeviceData_(device, report[0], report.data() + 1, static_cast<std::uint16_t>(report.size() - 1));
}

void HidController::deviceChange(bool forced) {
    // A notice that comes during a pass is dropped, not queued; the guard clears the flag however
    // the pass ends.
    if (inPass_ || !backend_) return;
    struct PassGuard {
        bool& flag;
        explicit PassGuard(bool& f) : flag(f) { flag = true; }
        ~PassGuard() { flag = false; }
    } guard(inPass_);

    const std::vector<HidDeviceInfo> attached = backend_->enumerate();
    std::vector<KnownDevice> known;
    for (const auto& device : devices_) known.push_back({device->identity(), device->lost_});
    std::vector<std::string> attachedIdentities;
    for (const auto& info : attached) attachedIdentities.push_back(info.identity());
    const PassPlan plan = planPass(known, attachedIdentities);

    // Devices taken off the list live on until the device-change event has
    // run: the station may still point at one (the module) until then.
    std::vector<std::unique_ptr<HidDevice>> removed;
    // Erasing last first never shifts an index still to be erased; each device hears unplug, then
    // removal.
    for (std::size_t index : plan.vanished) {
        HidDevice& device = *devices_[index];
        if (device.reader_) device.reader_->stop();
        if (onDeviceUnplug_) onDeviceUnplug_(device);
        if (onRemoval_) onRemoval_(device);
        // The device is held in `removed` until this function returns, past the device-change
        // handler.
        removed.push_back(std::move(devices_[index]));
        devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    for (std::size_t index : plan.added) {
        devices_.push_back(std::make_unique<HidDevice>(*backend_, attached[index]));
        if (onArrival_) onArrival_(*devices_.back());
    }
    // The handler runs once per pass, after all removals and arrivals, and only on a change or a
    // forced pass.
    if ((plan.changed() || forced) && onDeviceChange_) onDeviceChange_();
}

}  // namespace nembra
