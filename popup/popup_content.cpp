// SPDX-License-Identifier: MIT
#include "popup_content.h"

#include "appearance.h"
#include "markup_reader.h"
#include "popup_parts.h"

#include <QBoxLayout>

#include <algorithm>
#include <limits>

namespace popup {

QString normalizeBreaks(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

namespace {

// Markup drops its trailing line breaks as plain text does.
void dropTrailingBreaks(QList<markup::Run>& runs) {
    while (!runs.isEmpty()) {
        QString& text = runs.last().text;
        while (text.endsWith(u'\n'))
            text.chop(1);
        if (!text.isEmpty())
            return;
        runs.removeLast();
    }
}

// Simple markup as rich text, or, when it cannot be read, the text as sent.
void fill(MessageText* label, const PopupMessage& message, QColor link) {
    std::optional<QList<markup::Run>> runs;
    if (message.textFormat == TextFormat::SimpleMarkup)
        runs = markup::read(message.messageText);
    if (!runs) {
        label->setPlain(normalizeBreaks(message.messageText));
        return;
    }
    dropTrailingBreaks(*runs);
    const bool hasLinks = std::any_of(runs->begin(), runs->end(),
                                      [](const markup::Run& r) { return !r.link.isEmpty(); });
    const bool styled = hasLinks || std::any_of(runs->begin(), runs->end(), [](const markup::Run& r) {
                            return r.bold || r.italic || r.underline;
                        });
    // Rich text costs each popup a text document (about 100 KiB); most bodies have no tags.
    if (!styled)
        label->setPlain(normalizeBreaks(markup::plainText(*runs)));
    else
        label->setRich(*runs, link, hasLinks);
}

} // namespace

PopupContent::PopupContent(const PopupOptions& o, const PopupMessage& message, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("content"));
    const PartLook look{schemeFor(o), styleMetrics(o.style), o.styleFlag};
    const PopupMetrics metrics = popupMetrics(o);
    const Qt::Alignment align = (o.textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, look.scheme.text);

    m_active = new ActiveText(normalizeBreaks(message.activeText), align, o.highlightActiveText,
                              look.scheme.link, this);
    connect(m_active, &ActiveText::clicked, this, &PopupContent::activeTextClicked);
    QFont bold = m_active->font();
    bold.setBold(true);
    m_active->setFont(bold);
    m_active->setPalette(textPalette);
    m_message = new MessageText(this);
    fill(m_message, message, look.scheme.link);
    connect(m_message, &MessageText::linkClicked, this, &PopupContent::linkClicked);
    m_message->setAlignment(align);
    m_message->setPalette(textPalette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(metrics.textSpacing);
    texts->addWidget(m_active);
    texts->addWidget(m_message);
    if (message.progress != PopupMessage::NoProgress) {
        m_progress = new ProgressBar(look, metrics.progressHeight, this);
        m_progress->setProgress(message.progress);
        m_progress->setAccessibleName(m_active->text());
        texts->addWidget(m_progress);
    }
    if (!message.actions.isEmpty()) {
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("actions"));
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(metrics.actionSpacing);
        if (!(align & Qt::AlignLeft))
            row->addStretch();
        for (const PopupAction& action : message.actions.mid(0, PopupMessage::MaxActions)) {
            auto* b = new ActionButton(action.key, action.label, look, m_actions);
            connect(b, &QAbstractButton::clicked, this,
                    [this, key = action.key] { emit actionClicked(key); });
            row->addWidget(b);
        }
        if (!(align & Qt::AlignRight))
            row->addStretch();
        texts->addWidget(m_actions);
    }
    texts->addStretch();

    m_hasPicture = popup::hasPicture(o);
    QBoxLayout* layout = metrics.pictureAbove ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                              : new QHBoxLayout(this);
    layout->setContentsMargins(metrics.content);
    layout->setSpacing(metrics.pictureSpacing);
    if (m_hasPicture) {
        auto* pic = new PictureWidget(o.picture, o.customPicture, metrics.pictureSide, this);
        layout->addWidget(pic, 0,
                          metrics.pictureAbove ? (align & Qt::AlignHorizontal_Mask) : Qt::AlignTop);
    }
    layout->addLayout(texts, 1);
}

QString PopupContent::activeText() const { return m_active->text(); }
QString PopupContent::messageText() const { return m_message->plainText(); }

bool PopupContent::setProgress(int progress) {
    if (!m_progress || progress == PopupMessage::NoProgress)
        return false;
    m_progress->setProgress(progress);
    return true;
}

QList<QWidget*> PopupContent::focusChain() const {
    QList<QWidget*> chain{m_active};
    if (m_message->focusPolicy() != Qt::NoFocus)
        chain.append(m_message);
    if (m_actions)
        for (ActionButton* b : m_actions->findChildren<ActionButton*>())
            chain.append(b);
    return chain;
}

int PopupContent::textWidth(const PopupMetrics& metrics) const {
    const int widest = std::max(widestLine(m_active->text(), QFontMetrics(m_active->font())),
                                m_message->naturalWidth());
    int width = std::clamp(widest, metrics.minTextWidth, metrics.maxTextWidth);
    if (m_actions)
        width = std::max(width, m_actions->sizeHint().width());
    return width;
}

void PopupContent::shortenTexts(int excess) {
    m_active->setMaximumTextHeight(-1);
    m_message->fitHeight(std::numeric_limits<int>::max());
    if (excess <= 0)
        return;
    // The message gives way first, down to its "…"; the active text gives the rest.
    const int whole = m_message->heightForWidth(m_message->width());
    m_message->fitHeight(std::max(whole - excess, 0));
    const int left = excess - (whole - m_message->heightForWidth(m_message->width()));
    if (left > 0)
        m_active->setMaximumTextHeight(std::max(m_active->heightForWidth(m_active->width()) - left, 0));
}

} // namespace popup
