#include "devices/hidapi_backend.h"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <sys/stat.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "core/journal.h"
#include "devices/report_descriptor.h"

namespace nembra {

namespace {

// Where a hidraw node sits, from the device database.
struct NodePlace {
    // Which plugging of a device this is, by its HID sysfs name
    // ("0003:0000:0003.0004"): the kernel numbers each plugging anew, while
    // the node's name is reused.
    std::string instance;
    // The USB port ("1-1.2"); without a USB parent (uhid), the HID device's
    // physical path without its "/inputN" tail.
    std::string portPath;
};

std::string physicalPath(udev_device* hid) {
    const char* phys = udev_device_get_property_value(hid, "HID_PHYS");
    std::string text = phys ? phys : "";
    const auto input = text.rfind("/input");
    return input == std::string::npos ? text : text.substr(0, input);
}

NodePlace nodePlace(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
    udev* context = udev_new();
    if (!context) return {};
    NodePlace place;
    if (udev_device* device = udev_device_new_from_devnum(context, 'c', st.st_rdev)) {
        // Parents belong to the device.
        if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
            if (const char* sysname = udev_device_get_sysname(hid)) place.instance = sysname;
            place.portPath = physicalPath(hid);
        }
        if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device"))
            if (const char* sysname = udev_device_get_sysname(usb)) place.portPath = sysname;
        udev_device_unref(device);
    }
    udev_unref(context);
    return place;
}

// hidapi keeps one error text for the whole process, which every listing and
// opening rewrites: such calls from the station's threads (the controller,
// the TEMPer poller) must not overlap.
std::mutex& hidapiGlobalLock() {
    static std::mutex lock;
    return lock;
}

std::u16string fromWide(const wchar_t* text) {
    std::u16string out;
    for (; text && *text; ++text) {
        const auto c = static_cast<char32_t>(*text);
        out += c > 0xFFFF ? u'?' : static_cast<char16_t>(c);  // outside Windows-1251 anyway
    }
    return out;
}

// /dev/hidrawN -> the report descriptor the kernel exports for it.
bool nodeUsesNumberedReports(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string node = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    const std::vector<std::uint8_t> descriptor{std::istreambuf_iterator<char>(in), {}};
    return usesNumberedReports(descriptor.data(), descriptor.size());
}

bool nodeExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// One device opened twice: the reader's handle, and the handle for writes and
// string reads, so that the reader's waits never hold up a write.
class HidapiLink final : public HidLink {
public:
    HidapiLink(std::string path, hid_device* reading, hid_device* writing, bool numbered)
        : path_(std::move(path)), reading_(reading), writing_(writing), numbered_(numbered) {}
    ~HidapiLink() override {
        hid_close(reading_);
        hid_close(writing_);
    }

    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        if (size < 2) return 0;
        // hidraw leaves out the ID byte of devices without numbered reports;
        // the station's reports always start with it.
        const std::size_t offset = numbered_ ? 0 : 1;
        const int n = hid_read_timeout(reading_, buffer + offset, size - offset, timeoutMs);
        if (n < 0) {
            if (!nodeExists(path_)) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));  // a passing error
            return 0;
        }
        if (n == 0) return 0;
        if (!numbered_) buffer[0] = 0;
        return n + static_cast<int>(offset);
    }

    bool write(const std::uint8_t* data, std::size_t size) override { return hid_write(writing_, data, size) >= 0; }

    bool sendFeature(const std::uint8_t* data, std::size_t size) override {
        return hid_send_feature_report(writing_, data, size) >= 0;
    }

    // hidraw answers report 0 of an unnumbered device as 00 and the data, as
    // the station's reports always start.
    int getFeature(std::uint8_t* buffer, std::size_t size) override {
        return hid_get_feature_report(writing_, buffer, size);
    }

    std::u16string readString(HidString which) {
        wchar_t text[255] = {};
        const int result = which == HidString::product ? hid_get_product_string(writing_, text, 255)
                                                       : hid_get_serial_number_string(writing_, text, 255);
        return result == 0 ? fromWide(text) : std::u16string();
    }

private:
    std::string path_;
    hid_device* reading_;
    hid_device* writing_;
    bool numbered_;
};

class HidapiBackend final : public HidBackend {
public:
    ~HidapiBackend() override {
        notifier_.reset();
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        hid_exit();
    }

    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<HidDeviceInfo> list;
        std::set<std::string> seen;  // one entry per top-level collection: keep the node once
        std::lock_guard guard(hidapiGlobalLock());
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d; d = d->next)
            if (d->path && seen.insert(d->path).second) {
                NodePlace place = nodePlace(d->path);
                list.push_back({d->path, d->vendor_id, d->product_id, std::move(place.instance), d->usage_page,
                                std::move(place.portPath)});
            }
        hid_free_enumeration(all);
        return list;
    }

    std::unique_ptr<HidLink> open(const std::string& path) override {
        hid_device* reading = openOne(path);
        hid_device* writing = nullptr;
        try {
            writing = openOne(path);
        } catch (...) {
            hid_close(reading);
            throw;
        }
        return std::make_unique<HidapiLink>(path, reading, writing, nodeUsesNumberedReports(path));
    }

    std::u16string readString(const std::string& path, HidLink* link, HidString which) override {
        if (link) return static_cast<HidapiLink*>(link)->readString(which);
        // Not open: what the system's device database says, while attached.
        std::u16string text;
        std::lock_guard guard(hidapiGlobalLock());
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d; d = d->next)
            if (d->path && path == d->path) {
                text = fromWide(which == HidString::product ? d->product_string : d->serial_number);
                break;
            }
        hid_free_enumeration(all);
        return text;
    }

    void watch(std::function<void()> changed) override {
        changed_ = std::move(changed);
        udev_ = udev_new();
        if (!udev_) return;
        // Without a udev daemon nobody relays the kernel's events: take them first-hand.
        const char* source = nodeExists("/run/udev/control") ? "udev" : "kernel";
        monitor_ = udev_monitor_new_from_netlink(udev_, source);
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            journalLine(std::string("no hot-plug events from ") + source + ": devices are found at start only");
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onEvents(); });
    }

private:
    static hid_device* openOne(const std::string& path) {
        std::lock_guard guard(hidapiGlobalLock());
        errno = 0;
        hid_device* device = hid_open_path(path.c_str());
        if (!device) {
            const int error = errno;
            throw HidOpenError(error ? std::strerror(error) : "cannot be opened");
        }
        return device;
    }

    // Drains what came in and runs one pass for the whole burst.
    void onEvents() {
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            any = true;
            udev_device_unref(device);
        }
        if (any && changed_) changed_();
    }

    std::function<void()> changed_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<HidBackend> makeHidapiBackend() {
    if (hid_init() != 0) return nullptr;
    return std::make_unique<HidapiBackend>();
}

}  // namespace nembra
