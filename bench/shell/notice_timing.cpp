// bench_notice [SHOWS]: runs the slide-in notice under the offscreen platform
// and prints, per show, the time to slide in, the hold and the time to slide
// out, and the longest wait of a 1 ms timer on the same event loop meanwhile
// (how long a web request or a device report could be held up).
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/notice_window.h"

namespace {

class MoveWatch : public QObject {
public:
    explicit MoveWatch(QElapsedTimer& clock) : clock_(clock) {}
    qint64 firstMove = -1, reachedTarget = -1, leftTarget = -1, lastMove = -1;
    int target = 0;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            const int x = static_cast<QWidget*>(object)->x();
            const qint64 now = clock_.nsecsElapsed();
            if (firstMove < 0) firstMove = now;
            if (x <= target && reachedTarget < 0) reachedTarget = now;
            if (x > target && reachedTarget >= 0 && leftTarget < 0) leftTarget = now;
            lastMove = now;
        }
        return false;
    }

private:
    QElapsedTimer& clock_;
};

}  // namespace

int main(int argc, char** argv) {
    const int shows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    nembra::NoticeWindow notice;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    std::printf("show  in_ms  hold_ms  out_ms  total_ms  max_loop_wait_ms\n");
    for (int i = 1; i <= shows; ++i) {
        QElapsedTimer clock;
        MoveWatch watch(clock);
        watch.target = screen.x() + screen.width() - 250;
        notice.panel().installEventFilter(&watch);

        qint64 lastTick = 0, maxGap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
        });

        bool done = false;
        clock.start();
        probe.start(1);
        notice.show("bench", [&] { done = true; });
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 end = clock.nsecsElapsed();
        probe.stop();
        notice.panel().removeEventFilter(&watch);

        const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
        std::printf("%4d  %5.0f  %7.0f  %6.0f  %8.0f  %16.2f\n", i, ms(watch.reachedTarget),
                    ms(watch.leftTarget - watch.reachedTarget), ms(watch.lastMove - watch.leftTarget), ms(end),
                    ms(maxGap));
    }
    return 0;
}
