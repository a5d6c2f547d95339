// A desktop shell that records what the station asks of it, for tests that
// run without a display. Its error box runs `onErrorBox` while "open", the way
// a real box runs a nested event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "shell/desktop_shell.h"

namespace nembra::test {

class FakeDesktopShell final : public DesktopShell {
public:
    std::vector<std::string> calls;  // one entry per call: "box <title>|<text>", "tray <text>|<hint>", ...
    std::function<void()> onErrorBox;

    std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) override {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    void initNotice() override { calls.push_back("notice init"); }
    void showNotice(const std::string& text, std::function<void()> done) override {
        calls.push_back("notice " + text);
        if (done) done();
    }
    void createTray(const std::string& menu0, const std::string& menu1, const std::string& menu2,
                    std::function<void(int)>, std::function<void()>) override {
        calls.push_back("tray create " + menu0 + "|" + menu1 + "|" + menu2);
    }
    void removeTray() override { calls.push_back("tray remove"); }
    void setTrayText(const std::string& text, const std::string& hint) override {
        calls.push_back("tray " + text + "|" + hint);
    }
    void showBalloon(BalloonIcon, const std::string& title, const std::string& text, int) override {
        calls.push_back("balloon " + title + "|" + text);
    }
    int registerHotKeys(std::function<void()>) override {
        calls.push_back("keys register");
        return 0;
    }
    void unregisterHotKeys() override { calls.push_back("keys unregister"); }
    void showErrorBox(const std::string& title, const std::string& text) override {
        calls.push_back("box " + title + "|" + text);
        if (onErrorBox) onErrorBox();
    }
};

}  // namespace nembra::test
