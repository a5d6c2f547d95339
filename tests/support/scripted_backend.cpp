/*
 * Implements a HID bus simulated in memory for tests. Each plugged device is a Node shared by the
 * bus and every link opened on it. A link reads input reports from the node's queue, and its
 * writes are recorded on the bus and may be turned into queued replies by the node's responder.
 * The Backend is the controller's view: it lists and opens nodes and keeps the change callback
 * that plug and unplug call. The bus mutex guards the node list, writes, stored answers and
 * callbacks, and each node's mutex guards its queue and state. Responders, feature answers and the
 * change callback run with no lock held.
 */
#include "support/scripted_backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace nembra {

// Name, info, strings and openable are set once at plug time. attached turns false on unplug or
// when the bus is destroyed, and from then on every link call on the node fails.
struct ScriptedHidBus::Node {
    std::string name;
    HidDeviceInfo info;
    std::u16string product, serial;
    bool openable = true;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<std::uint8_t>> reports;
    ScriptedHidBus::FeatureAnswer featureAnswer;
    bool attached = true;
    Responder responder;  // guarded by mutex
};

namespace {

class ScriptedLink final : public HidLink {
public:
    using Recorder = std::function<void(const std::string&, const std::uint8_t*, std::size_t, bool feature)>;
    ScriptedLink(std::shared_ptr<ScriptedHidBus::Node> node, Recorder record)
        : node_(std::move(node)), record_(std::move(record)) {}

    // Waits up to timeoutMs for a report or a detach. It returns -1 once detached, even with
    // reports still queued, 0 on timeout, and otherwise the number of bytes copied. A longer
    // report is cut and its rest lost: a 10-byte report read into an 8-byte buffer returns 8.
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        std::unique_lock lock(node_->mutex);
        node_->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !node_->attached || !node_->reports.empty(); });
        if (!node_->attached) return -1;
        if (node_->reports.empty()) return 0;
        const auto report = std::move(node_->reports.front());
        node_->reports.pop_front();
        const std::size_t n = std::min(size, report.size());
        std::memcpy(buffer, report.data(), n);
        return static_cast<int>(n);
    }

    bool write(const std::uint8_t* data, std::size_t size) override { return record(data, size, false); }
    bool sendFeature(const std::uint8_t* data, std::size_t size) override { return record(data, size, true); }

    // The answer is copied under the lock and called outside it, so a slow answer blocks neither
    // readers nor the test. The first buffer byte is passed as the report ID, 0 for an empty
    // buffer. Having no answer, or getting nullopt from it, gives -1.
    int getFeature(std::uint8_t* buffer, std::size_t size) override {
        ScriptedHidBus::FeatureAnswer answer;
        {
            std::lock_guard guard(node_->mutex);
            if (!node_->attached) return -1;
            answer = node_->featureAnswer;
        }
        const auto report = answer ? answer(size > 0 ? buffer[0] : 0) : std::nullopt;
        if (!report) return -1;
        const std::size_t n = std::min(size, report->size());
        std::memcpy(buffer, report->data(), n);
        return static_cast<int>(n);
    }

private:
    // Records on the bus, then runs the responder for output reports only; feature reports are
    // recorded but never answered. The node lock is released first, so no node lock is held while
    // recordWrite takes the bus lock.
    bool record(const std::uint8_t* data, std::size_t size, bool feature) {
        {
            std::lock_guard guard(node_->mutex);
            if (!node_->attached) return false;
        }
        record_(node_->name, data, size, feature);
        if (!feature) answer(std::vector<std::uint8_t>(data, data + size));
        return true;
    }

    void answer(const std::vector<std::uint8_t>& written) {
        ScriptedHidBus::Responder responder;
        {
            std::lock_guard guard(node_->mutex);
            responder = node_->responder;
        }
        if (!responder) return;
        auto reports = responder(written);  // outside the lock: it may take its time
        {
            std::lock_guard guard(node_->mutex);
            for (auto& report : reports) node_->reports.push_back(std::move(report));
        }
        // Notifying after the lock is released wakes any reader blocked in read, which then finds
        // the new reports.
        node_->wake.notify_all();
    }

    std::shared_ptr<ScriptedHidBus::Node> node_;
    Recorder record_;
};

}  // namespace

class ScriptedHidBus::Backend final : public HidBackend {
public:
    explicit Backend(ScriptedHidBus& bus) : bus_(bus) {}
    // Clearing the callback means a plug or unplug after the backend is gone calls nothing.
    ~Backend() override {
        std::lock_guard guard(bus_.mutex_);
        bus_.changed_ = nullptr;
    }

    std::vector<HidDeviceInfo> enumerate() override {
        std::lock_guard guard(bus_.mutex_);
        std::vector<HidDeviceInfo> list;
        for (const auto& node : bus_.nodes_) list.push_back(node->info);
        return list;
    }

    // Unknown paths and nodes that are not openable throw HidOpenError. The link keeps its node
    // alive, but its recorder refers to this backend, so the backend must outlive any link that
    // still writes.
    std::unique_ptr<HidLink> open(const std::string& path) override {
        auto node = find(path);
        if (!node) throw HidOpenError("No such device");
        if (!node->openable) throw HidOpenError("Permission denied");
        return std::make_unique<ScriptedLink>(
            node, [this](const std::string& name, const std::uint8_t* data, std::size_t size, bool feature) {
                bus_.recordWrite(name, data, size, feature);
            });
    }

    // The link argument is unused. The strings come from the node found by path, and are empty
    // once that path is unplugged.
    std::u16string readString(const std::string& path, HidLink*, HidString which) override {
        auto node = find(path);
        if (!node) return {};
        return which == HidString::product ? node->product : node->serial;
    }

    // Only one callback is kept; a later watch replaces it.
    void watch(std::function<void()> changed) override {
        std::lock_guard guard(bus_.mutex_);
        bus_.changed_ = std::move(changed);
    }

private:
    std::shared_ptr<Node> find(const std::string& path) {
        std::lock_guard guard(bus_.mutex_);
        for (const auto& node : bus_.nodes_)
            if (node->info.path == path) return node;
        return nullptr;
    }

    ScriptedHidBus& bus_;
};

ScriptedHidBus::ScriptedHidBus() = default;

// Detaches every node and wakes its readers, so links the controller still holds return -1 instead
// of waiting out their timeout.
ScriptedHidBus::~ScriptedHidBus() {
    for (const auto& node : nodes_) {
        std::lock_guard guard(node->mutex);
        node->attached = false;
        node->wake.notify_all();
    }
}

std::unique_ptr<HidBackend> ScriptedHidBus::backend() { return std::make_unique<Backend>(*this); }

// Forwards with usage page 0 and an empty port path.
bool ScriptedHidBus::plug(const std::string& name, std::uint16_t vendorId, std::uint16_t productId,
                          std::u16string product, std::u16string serial, bool openable) {
    return plug(name, vendorId, productId, PlugOptions{0, {}, std::move(product), std::move(serial), openable});
}

bool ScriptedHidBus::plug(const std::string& name, std::uint16_t vendorId, std::uint16_t productId,
                          const PlugOptions& options) {
    // A name already plugged in returns false without notifying.
    if (findByName(name)) return false;
    {
        std::lock_guard guard(mutex_);
        // Paths count every plug on this bus. Unplugging "pad" and plugging it back as the third
        // plug gives "scripted:pad:3", not its old path.
        auto node = std::make_shared<Node>();
        node->name = name;
        // A fresh path on every plug, as a new device node would get.
        node->info = {"scripted:" + name + ":" + std::to_string(++plugCount_),
                      vendorId,
                      productId,
                      {},
                      options.usagePage,
                      options.portPath};
        node->product = options.product;
        node->serial = options.serial;
        node->openable = options.openable;
        // A feature answer set before plugging is picked up here.
        if (const auto answer = featureAnswers_.find(name); answer != featureAnswers_.end())
            node->featureAnswer = answer->second;
        nodes_.push_back(std::move(node));
    }
    // notify runs after the bus lock is released, so the callback may call enumerate or open.
    notify();
    return true;
}

// Unlike a feature answer, a responder lives only on the current node. It is lost on unplug and
// must be set again after a new plug.
bool ScriptedHidBus::setResponder(const std::string& name, Responder answer) {
    const auto node = findByName(name);
    if (!node) return false;
    std::lock_guard guard(node->mutex);
    node->responder = std::move(answer);
    return true;
}

// The node is first removed, so enumerate stops listing it. It is then detached, so open links
// fail and blocked reads return -1. The controller is notified last.
bool ScriptedHidBus::unplug(const std::string& name) {
    std::shared_ptr<Node> gone;
    {
        std::lock_guard guard(mutex_);
        auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n->name == name; });
        if (it == nodes_.end()) return false;
        gone = *it;
        nodes_.erase(it);
    }
    {
        std::lock_guard guard(gone->mutex);
        gone->attached = false;
    }
    gone->wake.notify_all();
    notify();
    return true;
}

std::shared_ptr<ScriptedHidBus::Node> ScriptedHidBus::findByName(const std::string& name) const {
    std::lock_guard guard(mutex_);
    for (const auto& node : nodes_)
        if (node->name == name) return node;
    return nullptr;
}

// The report waits in the queue until some link reads it.
bool ScriptedHidBus::sendReport(const std::string& name, std::vector<std::uint8_t> report) {
    const auto node = findByName(name);
    if (!node) return false;
    {
        std::lock_guard guard(node->mutex);
        node->reports.push_back(std::move(report));
    }
    node->wake.notify_all();
    return true;
}

// Returns 0 both for an empty queue and for a name not plugged in.
std::size_t ScriptedHidBus::pendingReports(const std::string& name) const {
    const auto node = findByName(name);
    if (!node) return 0;
    std::lock_guard guard(node->mutex);
    return node->reports.size();
}

// Kept by name, so it survives unplugging and applies to later plugs, and also copied into the
// node plugged in now, if any.
void ScriptedHidBus::setFeatureAnswer(const std::string& name, FeatureAnswer answer) {
    {
        std::lock_guard guard(mutex_);
        featureAnswers_[name] = answer;
    }
    if (const auto node = findByName(name)) {
        std::lock_guard guard(node->mutex);
        node->featureAnswer = std::move(answer);
    }
}

void ScriptedHidBus::setWriteObserver(WriteObserver observer) {
    std::lock_guard guard(mutex_);
    writeObserver_ = std::move(observer);
}

std::vector<ScriptedHidBus::Write> ScriptedHidBus::writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
}

// The observer runs under the bus lock before the write is stored, so it must not call writes() or
// any other bus method that takes that lock.
void ScriptedHidBus::recordWrite(const std::string& name, const std::uint8_t* data, std::size_t size, bool feature) {
    Write write{name, std::vector<std::uint8_t>(data, data + size), feature};
    std::lock_guard guard(mutex_);
    if (writeObserver_) writeObserver_(write);
    writes_.push_back(std::move(write));
}

// The callback is copied under the lock and called outside it, on the thread that plugged or
// unplugged.
void ScriptedHidBus::notify() {
    std::function<void()> changed;
    {
        std::lock_guard guard(mutex_);
        changed = changed_;
    }
    if (changed) changed();
}

}  // namespace nembra
