// SPDX-License-Identifier: MIT
// The popup control as a small notification program for notify_bench: each line on standard
// input asks for something, as a D-Bus call asks a notification server.
//   show N  shows N popups at once (the control's starting values)
//   close   closes every popup
//   trim    hands freed heap pages back (malloc_trim), so that memory read next counts what
//           the following popups take, not what earlier ones left for reuse
// Each show answers on standard output with the steady-clock time (ns) of its first
// show() call, so the benchmark can time the control itself as well as the request.
// Usage: popup_server [--popup-style office2003|messenger|card] [--card-width PX]
//   (default office2003; a card is 360 px wide unless told)
#include "popup/popup_window.h"
#include "dispatch/quorvel_message.h"

#include <QApplication>
#include <QSocketNotifier>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace popup;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Quorvel_Message control;
    // The interface's PopupStyle property stops at Messenger: the card is set on the typed side,
    // which ShowPopup keeps as long as no property is assigned. (Not --style: QApplication
    // takes that one for the widget style.)
    for (int i = 1; i + 1 < argc; ++i) {
        PopupOptions o = control.control().options();
        if (std::strcmp(argv[i], "--card-width") == 0) {
            o.theme.width = std::atoi(argv[++i]);
            control.control().setOptions(o);
            continue;
        }
        if (std::strcmp(argv[i], "--popup-style") != 0)
            continue;
        const char* name = argv[++i];
        if (std::strcmp(name, "card") == 0)
            o.style = PopupStyle::Card;
        else if (std::strcmp(name, "messenger") == 0)
            o.style = PopupStyle::WindowsMessenger;
        else if (std::strcmp(name, "office2003") == 0)
            o.style = PopupStyle::Office2003;
        else {
            std::fprintf(stderr, "popup_server: unknown style %s\n", name);
            return 2;
        }
        control.control().setOptions(o);
    }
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
            } else if (line == "trim") {
                malloc_trim(0);
            }
        }
    });
    return app.exec();
}
