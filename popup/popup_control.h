#pragma once

#include "popup_export.h"
#include "popup_options.h"

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace popup {

class PopupControlPrivate;

// The popup message control: keeps a set of options and shows one notification window per
// show(), built from a copy of the options at that moment. Each window fades or scrolls in,
// stays a while, leaves and closes by itself; everything that happens to it is reported by
// the signals below with the id given to show().
class QUORVEL_POPUP_EXPORT PopupControl : public QObject {
    Q_OBJECT
public:
    explicit PopupControl(QObject* parent = nullptr);
    ~PopupControl() override;

    PopupOptions options() const;
    void setOptions(const PopupOptions& options);

    // Shows one popup and returns at once; earlier popups stay up.
    void show(qint32 id, const QString& activeText, const QString& messageText);
    // Forgets where the user dropped popups (see PopupOptions::rememberDragLocation).
    void resetDragLocations();

    // Popups go on the screen that shows this widget (the primary screen if none).
    void setHostWidget(QWidget* host);

signals:
    void popupShown(qint32 id);
    void fadeInFinished(qint32 id);
    void fadeOutStarted(qint32 id);
    void clicked(qint32 id); // the body, not the active text or a button
    void mouseEntered(qint32 id);
    void mouseLeft(qint32 id);
    void lockButtonClicked(qint32 id);
    void arrowButtonClicked(qint32 id);
    void dragStarted(qint32 id);
    void dragFinished(qint32 id);
    void activeTextClicked(qint32 id);
    void popupClosed(qint32 id); // exactly once per popup, however it ends
    void closeButtonClicked(qint32 id); // followed by popupClosed
    void lockChanged(qint32 id);

private:
    friend class PopupControlPrivate;
    std::unique_ptr<PopupControlPrivate> d;
};

} // namespace popup
