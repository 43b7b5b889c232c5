/*
 * Builds the import form and ties its controls to the model. User edits go from widget signals
 * straight into the model's setters, the model answers with changed(), and showModel() copies the
 * status, the preview and the button states back. The option widgets are filled once, in the
 * constructor, and showModel() does not touch them. The constructor's order matters: the rows
 * create the format list, then the values are filled in, and only then are the option signals
 * connected.
 */
#include "WebImport/WebImportView.h"

#include "WebImport/ImportPage.h"
#include "WebImport/WebImportModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

constexpr int rowSpacing = 10;
constexpr int browserMinimumHeight = 200;
constexpr int formatWidth = 180;
constexpr int previewHeight = 170;

QFont captionFont(bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Captions are 85% of the font's own size: 10 pt becomes 8.5 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

WebImportView::WebImportView(WebImportModel &model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_address(new QLineEdit(this)),
      m_browser(new QWebEngineView(this)),
      m_articleOnly(new QCheckBox(u"Article / main content"_qs, this)),
      m_selectionOnly(new QCheckBox(u"Selected text only"_qs, this)),
      m_attribution(new QCheckBox(u"Include source"_qs, this)),
      m_format(new QComboBox(this)),
      m_include(new QLineEdit(this)),
      m_exclude(new QLineEdit(this)),
      m_preview(new QPushButton(u"&Preview extraction"_qs, this)),
      m_status(new QLabel(this)),
      m_import(new QPushButton(u"&Import"_qs, this)),
      m_previewText(new QPlainTextEdit(this))
{
    m_browser->setPage(model.page());
    m_browser->setMinimumHeight(browserMinimumHeight);
    m_include->setPlaceholderText(u"Include CSS selectors (optional): article, #content, .chapter"_qs);
    m_exclude->setPlaceholderText(u"Exclude CSS selectors (optional)"_qs);
    m_previewText->setReadOnly(true);
    m_previewText->setFixedHeight(previewHeight);
    m_previewText->setFont(captionFont(true));
    m_previewText->setPlaceholderText(u"Your extracted content will appear here."_qs);
    // Has to follow setReadOnly(), which sets these flags itself. This adds selecting by keyboard,
    // so the preview can be copied without a mouse.
    m_previewText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->addLayout(addressRow());
    // The stretch of 1 gives the page whatever height is left over, as the preview below has a
    // fixed height.
    column->addWidget(m_browser, 1);
    column->addLayout(optionsRow());
    column->addWidget(m_include);
    column->addWidget(m_exclude);
    column->addLayout(actionsRow());
    column->addWidget(m_previewText);

    // Filled before connectOptions(), so the starting values do not come back to the model as
    // changes by the user.
    m_articleOnly->setChecked(model.articleOnly());
    m_selectionOnly->setChecked(model.selectionOnly());
    m_attribution->setChecked(model.attribution());
    // Needs the items optionsRow() added above: "markdown" gives index 0 and "html" 1. A format
    // missing from the list gives -1, which leaves nothing selected.
    m_format->setCurrentIndex(m_format->findData(model.format()));
    m_include->setText(model.include());
    m_exclude->setText(model.exclude());
    connectOptions();
    connect(&model, &WebImportModel::changed, this, &WebImportView::showModel);
    // Connecting does not emit changed(), so the first status and button states are shown by hand.
    showModel();
}

QLayout *WebImportView::addressRow()
{
    // Made without a parent; addLayout() in the constructor takes ownership. The same holds for
    // the other two rows.
    auto *row = new QHBoxLayout;
    m_address->setPlaceholderText(u"URL or local HTML path"_qs);
    auto *load = new QPushButton(u"Load"_qs, this);
    row->addWidget(m_address, 1);
    row->addWidget(load);
    // textEdited reports typing but not setText(), so an address put into the field by code does
    // not reach the model.
    connect(m_address, &QLineEdit::textEdited, &m_model, &WebImportModel::setAddress);
    connect(m_address, &QLineEdit::returnPressed, &m_model, &WebImportModel::load);
    connect(load, &QPushButton::clicked, &m_model, &WebImportModel::load);
    return row;
}

QLayout *WebImportView::optionsRow()
{
    auto *row = new QHBoxLayout;
    // The second value is the item's data, which connectOptions() hands to the model: the user
    // sees "HTML", the model gets "html". A new format needs both.
    m_format->addItem(u"Markdown"_qs, u"markdown"_qs);
    m_format->addItem(u"HTML"_qs, u"html"_qs);
    m_format->setFixedWidth(formatWidth);
    auto *formatLabel = new QLabel(u"Format"_qs, this);
    formatLabel->setBuddy(m_format);
    row->addWidget(m_articleOnly);
    row->addWidget(m_selectionOnly);
    row->addWidget(m_attribution);
    row->addWidget(formatLabel);
    row->addWidget(m_format);
    row->addStretch(1);
    return row;
}

QLayout *WebImportView::actionsRow()
{
    auto *row = new QHBoxLayout;
    m_status->setFont(captionFont(false));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // The status can be an error text from a page load. QLabel would otherwise guess the format
    // and could render markup in it.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(u"status"_qs);
    row->addWidget(m_preview);
    row->addWidget(m_status, 1);
    row->addWidget(m_import);
    connect(m_preview, &QPushButton::clicked, &m_model, &WebImportModel::extract);
    connect(m_import, &QPushButton::clicked, &m_model, &WebImportModel::importCapture);
    return row;
}

void WebImportView::connectOptions()
{
    connect(m_articleOnly, &QCheckBox::toggled, &m_model, &WebImportModel::setArticleOnly);
    connect(m_selectionOnly, &QCheckBox::toggled, &m_model, &WebImportModel::setSelectionOnly);
    connect(m_attribution, &QCheckBox::toggled, &m_model, &WebImportModel::setAttribution);
    // The signal carries an index while the model wants the item's data, hence the lambda.
    connect(m_format, &QComboBox::currentIndexChanged, this,
            [this] { m_model.setFormat(m_format->currentData().toString()); });
    // Each keystroke that changes the selectors voids the capture taken so far, through
    // setOption().
    connect(m_include, &QLineEdit::textEdited, &m_model, &WebImportModel::setInclude);
    connect(m_exclude, &QLineEdit::textEdited, &m_model, &WebImportModel::setExclude);
}

void WebImportView::showModel()
{
    m_status->setText(m_model.status());
    // changed() also comes for status and busy changes. Setting the same text again would lose the
    // reader's selection and scroll position.
    if (m_previewText->toPlainText() != m_model.preview())
        m_previewText->setPlainText(m_model.preview());
    m_preview->setEnabled(!m_model.busy());
    // Stays off until a capture with some text is there, and goes off again as soon as an option
    // changes.
    m_import->setEnabled(m_model.canImport());
}
