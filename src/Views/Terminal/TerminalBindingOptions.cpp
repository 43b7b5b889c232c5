#include "Views/Terminal/TerminalBindingOptions.h"

#include "Core/Documents/EditorDocument.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QLabel>
#include <QVBoxLayout>

TerminalBindingOptions::TerminalBindingOptions(Texts texts, std::function<void(EditorDocument &)> chooseDocument,
                                               std::function<void(const WorkspaceFolder &)> chooseFolder,
                                               QWidget *parent)
    : QScrollArea(parent),
      m_texts(std::move(texts)),
      m_chooseDocument(std::move(chooseDocument)),
      m_chooseFolder(std::move(chooseFolder))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(6);
    QLabel *prompt = SidebarText::label(m_texts.prompt, SidebarText::Emphasis::secondary,
                                        TerminalPanelFonts::font(font(), 11), content);
    prompt->setWordWrap(true);
    m_column->addWidget(prompt);
    m_column->addSpacing(2);
    m_emptyMessage = SidebarText::label(m_texts.emptyMessage, SidebarText::Emphasis::secondary,
                                        TerminalPanelFonts::font(font(), 12), content);
    m_emptyMessage->setWordWrap(true);
    m_column->addWidget(m_emptyMessage);
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    setChoices(nullptr, {});
}

void TerminalBindingOptions::setChoices(EditorDocument *document, const QList<WorkspaceFolder> &folders)
{
    const Shown shown{document, document ? document->displayName() : QString(), folders};
    // The pointer alone could name a document gone since and another made at its address.
    if (m_shown == shown && m_document == document)
        return;
    m_shown = shown;
    m_document = document;
    rebuild();
}

void TerminalBindingOptions::rebuild()
{
    // Later, not now: a choice may be rebuilt away from inside its own click.
    for (TerminalBindingOptionButton *choice : std::as_const(m_choices)) {
        m_column->removeWidget(choice);
        choice->hide();
        choice->deleteLater();
    }
    m_choices.clear();
    if (m_document) {
        TerminalBindingOptionButton *choice =
            addChoice(QStringLiteral("doc.text"), m_shown->documentName, m_texts.documentDetail);
        connect(choice, &QAbstractButton::clicked, this, [this, document = m_document] {
            if (document && m_chooseDocument)
                m_chooseDocument(*document);
        });
    }
    for (const WorkspaceFolder &folder : std::as_const(m_shown->folders)) {
        TerminalBindingOptionButton *choice =
            addChoice(QStringLiteral("folder"), folder.title(),
                      m_texts.folderDetail ? m_texts.folderDetail(folder) : QString());
        connect(choice, &QAbstractButton::clicked, this, [this, folder] {
            if (m_chooseFolder)
                m_chooseFolder(folder);
        });
    }
    m_emptyMessage->setVisible(m_choices.isEmpty());
}

TerminalBindingOptionButton *TerminalBindingOptions::addChoice(const QString &symbol, const QString &title,
                                                              const QString &detail)
{
    auto *choice = new TerminalBindingOptionButton(symbol, title, detail, widget());
    // After the prompt, its spacing and the choices before it.
    m_column->insertWidget(2 + int(m_choices.size()), choice);
    m_choices << choice;
    return choice;
}

QList<TerminalBindingOptionButton *> TerminalBindingOptions::choices() const { return m_choices; }

bool TerminalBindingOptions::showsEmptyMessage() const { return !m_emptyMessage->isHidden(); }

