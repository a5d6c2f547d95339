// The desktop of a station without a display: a plain application object,
// no icon, no notice, no hot keys, no error boxes. The station holds one of
// these instead of asking "is there a desktop?" at every call.
#pragma once

#include "shell/desktop_shell.h"

namespace nembra {

class HeadlessDesktop final : public DesktopShell {
public:
    std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) override;
    void initNotice() override {}
    // Without an icon nothing asks for the notice; the text goes nowhere.
    void showNotice(const std::string&, std::function<void()>) override {}
    void createTray(const std::string&, const std::string&, const std::string&, std::function<void(int)>,
                    std::function<void()>) override {}
    void removeTray() override {}
    void setTrayText(const std::string&, const std::string&) override {}
    void showBalloon(BalloonIcon, const std::string&, const std::string&, int) override {}
    int registerHotKeys(std::function<void()>) override { return 0; }
    void unregisterHotKeys() override {}
    // The line on standard error is all a headless station shows.
    void showErrorBox(const std::string&, const std::string&) override {}
};

}  // namespace nembra
