// SPDX-License-Identifier: MIT
#include "popup_content.h"

#include "appearance.h"
#include "markup_reader.h"
#include "popup_parts.h"
#include "reply_field.h"

#include <QBoxLayout>

#include <algorithm>
#include <limits>

namespace popup {

// Builds the inside of a popup from its options and message, and lays it out in one of two ways.
// Without a card theme, nested box layouts arrange the parts. With one, the parts are made without
// a layout: the card layout at the end of the file asks the content what it holds, has a geometry
// computed from that, and hands the rectangles back to be applied. Clicks, links and reply events
// from the parts are passed on as the content's own signals.
QString normalizeBreaks(QString t) {
    // The pair is replaced first; otherwise "\r\n" would turn into two breaks. "a\r\nb\r" ends up
    // as "a\nb".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

namespace {

// Markup drops its trailing line breaks as plain text does.
void dropTrailingBreaks(QList<markup::Run>& runs) {
    // A run left empty is removed and the one before it is trimmed in turn, since the breaks may
    // be spread over several runs: "Hi\n" followed by "\n" leaves just "Hi".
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
    // Stays empty both for a message that is not markup and for markup that cannot be read, so the
    // two share the plain path below.
    std::optional<QList<markup::Run>> runs;
    if (message.textFormat == TextFormat::SimpleMarkup)
        runs = markup::read(message.messageText);
    if (!runs) {
        label->setPlain(normalizeBreaks(message.messageText));
        return;
    }
    // Must come before the choice between plain and rich text, so that both show the same ending.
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

namespace {

constexpr qreal kCardBodyTextOpacity = 0.82;

// The pixels a picture has of its own: its largest image, or, for one drawn at any size (our
// artwork, a scalable icon), the size it is asked for.
QSize ownPixels(const PopupOptions& o, int side) {
    if (o.picture != PopupPicture::Custom)
        return QSize(side, side);
    // An icon without fixed sizes lists none; it is then asked for four times the side, so a side
    // of 48 asks for 192 by 192.
    const QList<QSize> sizes = o.customPicture.availableSizes();
    if (sizes.isEmpty())
        return o.customPicture.actualSize(QSize(side, side) * 4);
    QSize best = sizes.first();
    // Compares areas, and the first of equal ones is kept.
    for (const QSize& s : sizes)
        if (s.width() * s.height() > best.width() * best.height())
            best = s;
    return best;
}

} // namespace

// With a card the parts get no layout and wait for placeCard(); without one they go into box
// layouts. The card's fields are dereferenced unchecked, so the theme passed in must have its
// fonts, text colour, accent, icon size and icon position set.
PopupContent::PopupContent(const PopupOptions& o, const PopupMessage& message,
                           const std::optional<PopupTheme>& card, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("content"));
    const PartLook look = card ? cardLook(*card)
                               : PartLook{schemeFor(o), styleMetrics(o.style), o.styleFlag, {}};
    const PopupMetrics metrics = popupMetrics(o);
    // Only the horizontal part of the option is used; text starts at the top whatever vertical
    // flag is set.
    const Qt::Alignment align = (o.textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    QPalette textPalette = palette();
    textPalette.setColor(QPalette::WindowText, look.scheme.text);

    m_active = new ActiveText(normalizeBreaks(message.activeText), align, o.highlightActiveText,
                              look.scheme.link, this);
    connect(m_active, &ActiveText::clicked, this, &PopupContent::activeTextClicked);
    // A card's summary font is used as given, while the plain popup makes the label's own font
    // bold.
    QFont bold = card ? *card->summaryFont : m_active->font();
    if (!card)
        bold.setBold(true);
    m_active->setFont(bold);
    m_active->setPalette(textPalette);
    m_message = new MessageText(this);
    if (card)
        m_message->setFont(*card->bodyFont);
    fill(m_message, message, look.scheme.link);
    connect(m_message, &MessageText::linkClicked, this, &PopupContent::linkClicked);
    m_message->setAlignment(align);
    if (card) {
        // The body a shade quieter than the summary, as it reads under it.
        QPalette bodyPalette = textPalette;
        QColor body = *card->text;
        // Scales the theme colour's own alpha instead of replacing it, so a text colour at 0.5
        // gives a body at 0.41.
        body.setAlphaF(body.alphaF() * kCardBodyTextOpacity);
        bodyPalette.setColor(QPalette::WindowText, body);
        m_message->setPalette(bodyPalette);
    } else {
        m_message->setPalette(textPalette);
    }

    if (card) {
        // The bar exists only if the message starts with a progress value; setProgress() does not
        // add one later. Its accessible name comes from the active text, which must therefore be
        // created first.
        if (message.progress != PopupMessage::NoProgress) {
            m_progress = new ProgressBar(look, cardMetrics(*card->bodyFont).progressHeight, this);
            m_progress->setProgress(message.progress);
            m_progress->setAccessibleName(m_active->text());
        }
        // Actions beyond MaxActions get no button.
        for (const PopupAction& action : message.actions.mid(0, PopupMessage::MaxActions))
            addAction(action, look, this)->setFont(*card->bodyFont);
        if (message.reply) {
            addReply(*message.reply, look, this);
            m_replyEdit->setFont(*card->bodyFont);
            m_replySend->setFont(*card->bodyFont);
        }
        // A hidden icon counts as no picture, so cardInput() reports an empty size.
        m_hasPicture = popup::hasPicture(o) && *card->iconPosition != IconPosition::Hidden;
        if (m_hasPicture) {
            m_pictureSize = ownPixels(o, *card->iconSize);
            m_picture = new PictureWidget(o.picture, o.customPicture, *card->iconSize, this);
            m_picture->setFlatSigns(*card->accent);
            // Lifts any size limits on the widget. QWidget::setGeometry() respects them, and would
            // otherwise not take the exact rectangle that placeCard() gives.
            m_picture->setMinimumSize(0, 0);
            m_picture->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        // cardInput() leaves out an empty body in the same way, so the hidden label takes no room
        // in the card.
        m_message->setVisible(!m_message->plainText().isEmpty());
        // Everything below builds box layouts, which would compete with placeCard() for the same
        // widgets.
        return;
    }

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
        // The row has a widget of its own so that textWidth() can ask for its width. In a card
        // m_actions stays null and the buttons are placed one by one.
        m_actions = new QWidget(this);
        m_actions->setObjectName(QStringLiteral("actions"));
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(metrics.actionSpacing);
        // Left-aligned text gets a stretch only after the buttons, right-aligned only before them;
        // any other alignment gets both, which centres the row.
        if (!(align & Qt::AlignLeft))
            row->addStretch();
        for (const PopupAction& action : message.actions.mid(0, PopupMessage::MaxActions))
            row->addWidget(addAction(action, look, m_actions));
        if (!(align & Qt::AlignRight))
            row->addStretch();
        texts->addWidget(m_actions);
    }
    if (message.reply) {
        auto* row = new QHBoxLayout;
        row->setSpacing(metrics.actionSpacing);
        addReply(*message.reply, look, this);
        // The field takes the spare width, and the button keeps the width it asks for.
        row->addWidget(m_replyEdit, 1);
        row->addWidget(m_replySend);
        texts->addLayout(row);
    }
    // Soaks up spare height, so the texts stay together at the top.
    texts->addStretch();

    m_hasPicture = popup::hasPicture(o);
    // The cast gives both branches one pointer type, which the conditional expression needs.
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

// Appends to the list whose order focusChain() and placeCard() follow, and returns the button so
// the caller can set its font or add it to a row. The key is captured by value because the action
// may be gone by the time of the click.
ActionButton* PopupContent::addAction(const PopupAction& action, const PartLook& look, QWidget* parent) {
    auto* b = new ActionButton(action.key, action.label, action.icon, look, parent);
    connect(b, &QAbstractButton::clicked, this, [this, key = action.key] { emit actionClicked(key); });
    m_actionButtons.append(b);
    return b;
}

// Sets the field and the button together, so code elsewhere tests one pointer and uses both. The
// button is kept out of m_actionButtons and never emits actionClicked; like submitting the field,
// it leads to replySent.
void PopupContent::addReply(const PopupReply& reply, const PartLook& look, QWidget* parent) {
    m_replyEdit = new ReplyEdit(reply.placeholder, look, parent);
    connect(m_replyEdit, &ReplyEdit::pressedInto, this, &PopupContent::replyPressed);
    connect(m_replyEdit, &ReplyEdit::submitted, this, &PopupContent::replySent);
    connect(m_replyEdit, &ReplyEdit::left, this, &PopupContent::replyLeft);
    connect(m_replyEdit, &QLineEdit::textChanged, this, &PopupContent::replyEdited);
    m_replySend = new ActionButton(QString(), reply.sendLabel, QIcon(), look, parent);
    m_replySend->setObjectName(QStringLiteral("replySend"));
    connect(m_replySend, &QAbstractButton::clicked, this, &PopupContent::replySent);
}

QString PopupContent::activeText() const { return m_active->text(); }
QString PopupContent::messageText() const { return m_message->plainText(); }

// Returns false when nothing was updated: either there is no bar, or the value asks for none.
bool PopupContent::setProgress(int progress) {
    if (!m_progress || progress == PopupMessage::NoProgress)
        return false;
    m_progress->setProgress(progress);
    return true;
}

// The order in which focus should move. The message takes part only when its focus policy accepts
// focus, and the send button comes straight after its field.
QList<QWidget*> PopupContent::focusChain() const {
    QList<QWidget*> chain{m_active};
    if (m_message->focusPolicy() != Qt::NoFocus)
        chain.append(m_message);
    for (ActionButton* b : m_actionButtons)
        chain.append(b);
    if (m_replyEdit)
        chain << m_replyEdit << m_replySend;
    return chain;
}

int PopupContent::textWidth(const PopupMetrics& metrics) const {
    const int widest = std::max(widestLine(m_active->text(), QFontMetrics(m_active->font())),
                                m_message->naturalWidth());
    // The limits apply to the text alone; a wider action row may still exceed them. With limits of
    // 150 and 300, a line of 420 gives 300, but a row of 340 then makes it 340.
    int width = std::clamp(widest, metrics.minTextWidth, metrics.maxTextWidth);
    if (m_actions)
        width = std::max(width, m_actions->sizeHint().width());
    return width;
}

// Measures at the labels' present widths, so those must be set before the call. Earlier limits are
// lifted first; otherwise the heights would be those of already shortened texts, and a popup that
// grew again would stay cut.
void PopupContent::shortenTexts(int excess) {
    m_active->setMaximumTextHeight(-1);
    m_message->fitHeight(std::numeric_limits<int>::max());
    if (excess <= 0)
        return;
    // The message gives way first, down to its "…"; the active text gives the rest.
    const int whole = m_message->heightForWidth(m_message->width());
    m_message->fitHeight(std::max(whole - excess, 0));
    // What the message could not give up. With an excess of 50, a message going from 80 to 36
    // frees 44, and the active text must lose the other 6.
    const int left = excess - (whole - m_message->heightForWidth(m_message->width()));
    if (left > 0)
        m_active->setMaximumTextHeight(std::max(m_active->heightForWidth(m_active->width()) - left, 0));
}

} // namespace popup

namespace popup {

// Describes the parts to layoutCard(). A height function left unset means that part is absent, and
// a replyButton of 0 means there is no reply. The functions hold plain pointers to the labels, so
// the result must not outlive this content.
CardInput PopupContent::cardInput(int cornerButtons) const {
    CardInput in;
    in.picture = m_hasPicture ? m_pictureSize : QSize();
    in.devicePixelRatio = devicePixelRatioF();
    if (!m_active->text().isEmpty())
        in.summaryHeight = [a = m_active](int w) { return a->heightForWidth(w); };
    if (!m_message->plainText().isEmpty())
        in.bodyHeight = [m = m_message](int w) { return m->heightForWidth(w); };
    in.progress = m_progress != nullptr;
    in.actions = int(m_actionButtons.size());
    in.replyButton = m_replySend ? m_replySend->sizeHint().width() : 0;
    in.cornerButtons = cornerButtons;
    return in;
}

void PopupContent::placeCard(const CardGeometry& g) {
    m_active->setGeometry(g.summary);
    m_message->setGeometry(g.body);
    if (m_progress)
        m_progress->setGeometry(g.progress);
    // Stops at the shorter list, as the geometry need not hold a rectangle for each button.
    for (qsizetype i = 0; i < m_actionButtons.size() && i < g.actions.size(); ++i)
        m_actionButtons[i]->setGeometry(g.actions[i]);
    if (m_picture)
        m_picture->setGeometry(g.picture);
    if (m_replyEdit) {
        m_replyEdit->setGeometry(g.replyField);
        m_replySend->setGeometry(g.replySend);
    }
}

// --- CardBoxLayout ---

CardBoxLayout::CardBoxLayout(const PopupTheme& theme, QWidget* body)
    : QLayout(body), m_theme(theme), m_metrics(cardMetrics(*theme.bodyFont)) {
    setContentsMargins(0, 0, 0, 0);
}

CardBoxLayout::~CardBoxLayout() = default;

void CardBoxLayout::setTheme(const PopupTheme& theme) {
    m_theme = theme;
    m_metrics = cardMetrics(*theme.bodyFont);
    invalidate();
}

void CardBoxLayout::setContent(PopupContent* content) {
    m_content = content;
    invalidate();
}

void CardBoxLayout::setCornerButtons(const QList<QWidget*>& buttons) {
    // Kept as QPointer, so a button deleted elsewhere turns null and shownButtons() skips it.
    m_buttons.clear();
    for (QWidget* b : buttons)
        m_buttons.append(b);
    invalidate();
}

QList<QWidget*> CardBoxLayout::shownButtons() const {
    QList<QWidget*> shown;
    // Tests isHidden() rather than isVisible(), because a button is not visible until its window
    // is, and the card is measured before that.
    for (const QPointer<QWidget>& b : m_buttons)
        if (b && !b->isHidden())
            shown.append(b);
    return shown;
}

// Both measuring and placing go through here, so a height promised by heightForWidth() comes from
// the same rules that later place the parts.
CardGeometry CardBoxLayout::geometry(int width, int maxHeight) const {
    if (!m_content)
        return {};
    return layoutCard(m_theme, m_metrics, m_content->cardInput(int(shownButtons().size())), width,
                      maxHeight);
}

// The content and the corner buttons are not layout items; they arrive through setContent() and
// setCornerButtons(), and setGeometry() places them directly.
void CardBoxLayout::addItem(QLayoutItem* item) { m_items.append(item); }
// value() gives null past the end, which is how code walking a QLayout knows to stop.
QLayoutItem* CardBoxLayout::itemAt(int index) const { return m_items.value(index); }
QLayoutItem* CardBoxLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}
int CardBoxLayout::count() const { return int(m_items.size()); }

QSize CardBoxLayout::sizeHint() const {
    const int w = *m_theme.width;
    return {w, heightForWidth(w)};
}

QSize CardBoxLayout::minimumSize() const { return {PopupTheme::MinWidth, PopupTheme::MinHeight}; }

int CardBoxLayout::heightForWidth(int width) const {
    // No height limit, so this is the height the card wants; setGeometry() passes the real one.
    return geometry(width, std::numeric_limits<int>::max()).height;
}

void CardBoxLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    if (!m_content)
        return;
    m_content->setGeometry(r);
    const CardGeometry g = geometry(r.width(), r.height());
    m_content->placeCard(g);
    // The same filter that gave geometry() its button count, so rectangle i belongs to shown
    // button i.
    const QList<QWidget*> buttons = shownButtons();
    for (qsizetype i = 0; i < buttons.size() && i < g.cornerButtons.size(); ++i) {
        // The rectangles count from the content's corner, so the offset of r is added: (300, 8) in
        // a body area starting at (1, 1) becomes (301, 9). The content fills the same area, so the
        // button is raised to stay on top of it.
        buttons[i]->setGeometry(g.cornerButtons[i].translated(r.topLeft()));
        buttons[i]->raise();
    }
}

} // namespace popup
