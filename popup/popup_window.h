#pragma once

#include "properties.h"

#include <QWidget>

class QLabel;
class QScreen;

namespace popup {

// One notification window. Frameless, never activates, closes by itself after its delay.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    PopupWindow(const PopupSettings& settings, const ShowPopupArgs& args, QScreen* screen);
    ~PopupWindow() override;

    qint32 popupId() const { return m_id; }
    QString activeText() const;
    QString messageText() const;

signals:
    // Raised exactly once, when the window goes, however it ends.
    void windowClosed(qint32 popupId);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    qint32 m_id;
    bool m_closedReported = false;
    QLabel* m_active;
    QLabel* m_message;
};

} // namespace popup
