// SPDX-License-Identifier: MIT
// The popup control as a small notification program for notify_bench: each line on standard
// input asks for something, as a D-Bus call asks a notification server.
//   show N  shows N popups at once (the control's starting values)
//   close   closes every popup
// Each show answers on standard output with the steady-clock time (ns) of its first
// show() call, so the benchmark can time the control itself as well as the request.
#include "popup/popup_window.h"
#include "dispatch/quorvel_message.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace popup;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Quorvel_Message control;
    qint32 next = 0;
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("show", 0) == 0) {
                const int count = std::max(1, std::atoi(line.c_str() + 4));
                const auto at = std::chrono::steady_clock::now().time_since_epoch();
                for (int i = 0; i < count; ++i, ++next)
                    control.call(DispId::ShowPopup,
                                 {Variant::i2(qint16(next % 30000)),
                                  Variant::bstr(QStringLiteral("Active text %1").arg(next)),
                                  Variant::bstr(QStringLiteral("A message text\r\non two lines"))});
                std::printf("%lld\n", static_cast<long long>(
                                          std::chrono::duration_cast<std::chrono::nanoseconds>(at)
                                              .count()));
                std::fflush(stdout);
            } else if (line == "close") {
                for (PopupWindow* p : control.popups())
                    p->close();
            }
        }
    });
    return app.exec();
}
