// SPDX-License-Identifier: MIT
#include "error_boundary.h"

#include "layout.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <exception>

namespace boundary {

namespace {

// The function-local static is made on first use, so no start-up order matters. The reference lets
// setReporter() replace the stored function.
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
    // Wide enough for the window caption in its title bar.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Blocks in a nested event loop until the box is dismissed, so timers and their handlers can
    // still run meanwhile.
    box.exec();
}

} // namespace

void setReporter(Reporter r) { reporter() = std::move(r); }

// The message is copied out and reported after the catch blocks, when the exception is already
// gone. What the reporter itself throws is not caught here.
void run(const QString& handler, const std::function<void()>& body) {
    QString message;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // A thrown value that is not a std::exception carries no what() to show.
        message = QStringLiteral("An unexpected error occurred.");
    }
    if (reporter())
        reporter()(handler, message);
    else
        showMessageBox(handler, message);
}

} // namespace boundary
