// SPDX-License-Identifier: MIT
#pragma once

#include "card_layout.h"
#include "popup_message.h"
#include "popup_options.h"

#include <QLayout>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace popup {

class ActionButton;
class ActiveText;
class MessageText;
class PictureWidget;
class ProgressBar;
class ReplyEdit;
struct PartLook;
struct PopupMetrics;

// What a popup shows under its grab bar: the picture, the active text, the message, the
// progress bar and the action buttons, laid out for the popup's style. A popup changed in
// place gets a new one.
class PopupContent : public QWidget {
    Q_OBJECT
public:
    // With `card`, the parts of a card in that complete theme, placed by placeCard().
    PopupContent(const PopupOptions& options, const PopupMessage& message,
                 const std::optional<PopupTheme>& card, QWidget* parent);

    QString activeText() const;
    // The message as read, without tags.
    QString messageText() const;
    bool hasPicture() const { return m_hasPicture; }
    // The bar's value; false when there is no bar to show it in.
    bool setProgress(int progress);
    // The parts Tab reaches, in order: the active text, the message's links, the action
    // buttons, then the reply field and its button.
    QList<QWidget*> focusChain() const;
    // The width the texts ask for, within the style's bounds; the action buttons stay on one
    // row.
    int textWidth(const PopupMetrics& metrics) const;
    // Shortens the texts so that the content is `excess` pixels less tall than with the
    // whole texts (0: the whole texts): the message first, then the active text.
    void shortenTexts(int excess);

    // The reply field (PopupMessage::reply); null for none.
    ReplyEdit* replyField() const { return m_replyEdit; }

    // A card's parts as its geometry sees them, and their places from it.
    CardInput cardInput(int cornerButtons) const;
    void placeCard(const CardGeometry& geometry);

signals:
    void activeTextClicked();
    void actionClicked(const QString& key);
    void linkClicked(const QUrl& url);
    // The reply field's: pressed into, sent (Enter or its button), left (Esc), typed into.
    void replyPressed();
    void replySent();
    void replyLeft();
    void replyEdited(const QString& text);

private:
    // A button for `action`, reported by actionClicked() and listed for the focus chain.
    ActionButton* addAction(const PopupAction& action, const PartLook& look, QWidget* parent);
    // The reply field and its send button, for a message that asks for them.
    void addReply(const PopupReply& reply, const PartLook& look, QWidget* parent);

    ActiveText* m_active = nullptr;
    MessageText* m_message = nullptr;
    ProgressBar* m_progress = nullptr;
    QWidget* m_actions = nullptr;
    QList<ActionButton*> m_actionButtons;
    ReplyEdit* m_replyEdit = nullptr;
    ActionButton* m_replySend = nullptr;
    PictureWidget* m_picture = nullptr;
    QSize m_pictureSize; // a card's picture's own pixels
    bool m_hasPicture = false;
};

// Lays out a card's body: the content and the corner buttons, at the places layoutCard()
// gives them; its height for a width is the card's.
class CardBoxLayout : public QLayout {
public:
    CardBoxLayout(const PopupTheme& theme, QWidget* body);
    ~CardBoxLayout() override;
    void setTheme(const PopupTheme& theme);
    void setContent(PopupContent* content);
    // Right to left from the corner; hidden ones take no place.
    void setCornerButtons(const QList<QWidget*>& buttons);
    // The geometry at `width`, `maxHeight` at most, as it is laid out.
    CardGeometry geometry(int width, int maxHeight) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& r) override;

private:
    QList<QWidget*> shownButtons() const;
    PopupTheme m_theme;
    CardMetrics m_metrics;
    QPointer<PopupContent> m_content;
    QList<QPointer<QWidget>> m_buttons;
    QList<QLayoutItem*> m_items; // none: the parts are placed by hand
};

// Line breaks as CR LF, CR or LF become one line feed; trailing ones are dropped.
QString normalizeBreaks(QString text);

} // namespace popup
