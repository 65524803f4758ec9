// SPDX-License-Identifier: MIT
// One popup in a colour scheme of our own. A click on its active text is logged; the
// program ends once the popup has closed.
#include <popup/popup_control.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    popup::PopupControl popups;

    popup::PopupOptions options = popups.options();
    options.colorScheme = popup::ColorScheme::Custom;
    options.customColors = {QColor(0xFFF4E0), QColor(0xFFD28A), QColor(0xE07B00),
                            QColor(0x9A4D00), QColor(Qt::white)};
    options.picture = popup::PopupPicture::Bell;
    options.fadeInSpeed = options.fadeOutSpeed = 10; // 0.3 s each way
    options.delay = 2;                               // 3 s in full view
    popups.setOptions(options);

    QObject::connect(&popups, &popup::PopupControl::popupShown,
                     [](qint32 id) { qInfo("popup %d shown", id); });
    QObject::connect(&popups, &popup::PopupControl::activeTextClicked,
                     [](qint32 id) { qInfo("popup %d: active text clicked", id); });
    QObject::connect(&popups, &popup::PopupControl::popupClosed, &app, [](qint32 id) {
        qInfo("popup %d closed", id);
        QCoreApplication::quit();
    });

    popups.show(1, QStringLiteral("Hello from Quorvel Popup"),
                QStringLiteral("Click the line above, or wait: this popup closes by itself."));
    return app.exec();
}
