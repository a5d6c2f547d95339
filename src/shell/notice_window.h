// The slide-in notice: a borderless, always-on-top 250 by 80 panel without a
// taskbar entry that slides in above the bottom right of the work area, holds
// for 2.5 s and slides out. It moves on the event loop, so nothing else
// waits meanwhile; shows asked for while one runs wait their turn.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/notice_slide.h"

class QLabel;
class QTimer;
class QWidget;

namespace nembra {

class NoticeWindow {
public:
    // splashInit: builds the hidden panel and reads the work area, once.
    NoticeWindow();
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    // splashShow: shows a Windows-1251 text (line feeds break lines) with one
    // slide-in, hold and slide-out; then runs done, if given, once the panel
    // has gone. Returns at once.
    void show(std::string_view text, std::function<void()> done = {});

    bool busy() const { return current_.has_value(); }
    QWidget& panel() const { return *panel_; }

private:
    struct Request {
        QString text;
        std::function<void()> done;
    };

    void startNext();
    void step();
    void finish();
    int screenRight() const;

    WorkArea workArea_;
    std::unique_ptr<QWidget> panel_;
    QLabel* label_;
    QTimer* timer_;
    std::deque<Request> queue_;
    std::optional<Request> current_;
    std::optional<NoticeSlide> slide_;
};

}  // namespace nembra
