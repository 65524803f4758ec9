// SPDX-License-Identifier: MIT
// Times whole "Show &Multiple" bursts in the real window: wall time and this process's
// processor time while the burst runs. First with the recording stand-in for the control
// (the pacing alone), then with the real control (the popups' own cost added).
//
//   burst_bench [bursts]      needs a display (e.g. Xvfb with a window manager)

#include "app/error_boundary.h"
#include "app/mainfrm.h"
#include "app/window_style.h"
#include "commands/pacing.h"
#include "dispatch/quorvel_message.h"
#include "recording_dispatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Five popups, each followed by one pacing wait of 25 ms ticks.
constexpr double kNominalMs = 5 * commands::kPacingTicks * 25.0;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Lets the window settle: shown, drawn, and (with the real control) every popup gone.
void settle(MainFrm& window, int maxMs) {
    QElapsedTimer clock;
    clock.start();
    auto* control = qobject_cast<popup::Quorvel_Message*>(window.form().Quorvel_Message1);
    auto busy = [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return true;
        if (!control)
            return false;
        return !control->popups().isEmpty();
    };
    while (busy() && clock.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A quiet moment, so the burst starts from a calm loop.
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Sample {
    double wallMs;
    double cpuMs;
};

void report(const char* what, const std::vector<Sample>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        std::printf("%-28s burst %zu: wall %7.1f ms (%+5.1f%% of nominal %.0f ms), cpu %6.1f ms "
                    "(%4.1f%% of wall)\n",
                    what, i + 1, samples[i].wallMs, 100.0 * (samples[i].wallMs / kNominalMs - 1),
                    kNominalMs, samples[i].cpuMs, 100.0 * samples[i].cpuMs / samples[i].wallMs);
    auto median = [&samples](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double wall = median(&Sample::wallMs);
    const double cpu = median(&Sample::cpuMs);
    std::printf("%-28s median : wall %7.1f ms, cpu %6.1f ms (%4.1f%% of wall)\n", what, wall, cpu,
                100.0 * cpu / wall);
    std::fflush(stdout);
}

std::vector<Sample> runBursts(MainFrm& window, int bursts) {
    window.show();
    std::vector<Sample> samples;
    for (int i = 0; i < bursts; ++i) {
        settle(window, 30000);
        QElapsedTimer wall;
        const double cpuBefore = cpuMs();
        wall.start();
        window.form().Command5->click(); // returns when the burst's last wait has ended
        samples.push_back({double(wall.nsecsElapsed()) / 1e6, cpuMs() - cpuBefore});
    }
    settle(window, 30000);
    return samples;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    setupApplication();
    const int bursts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    boundary::setReporter([](const QString& handler, const QString& message) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(handler), qPrintable(message));
    });

    // Inside the application's loop, as a user's click runs.
    QTimer::singleShot(0, &app, [bursts] {
        {
            MainFrm window(
                MainFrm::Services{std::make_unique<popup::RecordingDispatch>(), nullptr});
            report("pacing only (stand-in)", runBursts(window, bursts));
        }
        {
            MainFrm window;
            report("real control", runBursts(window, bursts));
        }
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
