#include "error_boundary.h"

#include "layout.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace boundary {

namespace {

Reporter& reporter() {
    static Reporter r;
    return r;
}

void showMessageBox(const QString& handler, const QString& message) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kWindowCaption),
                    QStringLiteral("%1 could not be completed.").arg(handler),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    box.exec();
}

} // namespace

void setReporter(Reporter r) { reporter() = std::move(r); }

void run(const QString& handler, const std::function<void()>& body) {
    QString message;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("An unexpected error occurred.");
    }
    if (reporter())
        reporter()(handler, message);
    else
        showMessageBox(handler, message);
}

} // namespace boundary
