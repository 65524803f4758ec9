// SPDX-License-Identifier: MIT
// Simulated downloads, each in one popup that shows its progress and changes in place when it
// is done: "Open" and "Show in folder" buttons, then it goes by itself. At most two popups
// are on screen; the others wait their turn, and a failed download is critical and goes
// first. Ctrl+Shift+N moves the keyboard to the newest popup while the program has the focus.
// The program ends once every popup has gone.
//
//   download_popup [--quick]   --quick: each download takes about a second
#include <popup/popup_control.h>

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

struct Download {
    QString file;
    bool fails;
    popup::PopupKey key = 0;
    int percent = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    popup::PopupControl popups;

    popup::PopupOptions options = popups.options();
    options.picture = popup::PopupPicture::Envelope;
    options.fadeInSpeed = options.fadeOutSpeed = 10;
    options.visibleLimit = 2; // the rest wait in the queue
    popups.setOptions(options);
    popups.setFocusShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));

    auto downloads = std::make_shared<QList<Download>>(QList<Download>{
        {QStringLiteral("holiday-photos.zip"), false},
        {QStringLiteral("quarterly-report.pdf"), false},
        {QStringLiteral("broken-link.iso"), true},
    });
    int open = int(downloads->size());

    QObject::connect(&popups, &popup::PopupControl::actionInvoked,
                     [](popup::PopupKey, qint32 id, const QString& action) {
                         qInfo("download %d: %s", id, qPrintable(action));
                     });
    QObject::connect(&popups, &popup::PopupControl::closed, &app,
                     [&open](popup::PopupKey, qint32 id, popup::CloseReason reason) {
                         static const char* const why[] = {"expired", "dismissed", "closed",
                                                           "dropped"};
                         qInfo("download %d: popup %s", id, why[int(reason)]);
                         if (--open == 0)
                             QCoreApplication::quit();
                     });

    for (int i = 0; i < downloads->size(); ++i) {
        Download& d = (*downloads)[i];
        popup::PopupMessage m;
        m.id = i + 1;
        m.activeText = QStringLiteral("Downloading %1").arg(d.file);
        m.messageText = QStringLiteral("Starting…");
        m.progress = popup::PopupMessage::Busy; // until the size is known
        m.displayMs = 0;                        // stays while the download runs
        d.key = popups.show(m);
    }

    auto* clock = new QTimer(&app);
    clock->start(quick ? 50 : 200);
    QObject::connect(clock, &QTimer::timeout, &app, [&popups, downloads, clock] {
        bool running = false;
        for (int i = 0; i < downloads->size(); ++i) {
            Download& d = (*downloads)[i];
            if (d.percent >= 100)
                continue;
            d.percent = std::min(100, d.percent + 5 + 3 * i);
            popup::PopupMessage m;
            m.id = i + 1;
            if (d.fails && d.percent >= 60) {
                m.activeText = QStringLiteral("%1 failed").arg(d.file);
                m.messageText = QStringLiteral("The server closed the connection.");
                m.urgency = popup::Urgency::Critical; // stays until the user closes it...
                m.displayMs = 4000;                   // ...or, here, for four seconds
                m.actions = {{QStringLiteral("retry"), QStringLiteral("Retry")}};
                d.percent = 100;
                popups.update(d.key, m);
                qInfo("download %d: failed", m.id);
            } else if (d.percent >= 100) {
                m.activeText = QStringLiteral("%1 downloaded").arg(d.file);
                m.messageText = QStringLiteral("Saved in Downloads.");
                m.actions = {{QStringLiteral("open"), QStringLiteral("Open")},
                             {QStringLiteral("folder"), QStringLiteral("Show in folder")}};
                m.displayMs = 3000;
                popups.update(d.key, m);
                qInfo("download %d: done", m.id);
            } else {
                // Only the bar moves; the popup keeps its countdown and its size.
                if (!popups.setProgress(d.key, d.percent))
                    d.percent = 100; // its popup was closed: the user is not interested
                running = true;
            }
        }
        if (!running)
            clock->stop();
    });
    return app.exec();
}
