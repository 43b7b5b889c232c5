/*
 * Lays out a glyph, two lines of text and two buttons in one row over a tinted background. Setting
 * up goes through a command from the shared registry, while declining calls the workspace
 * directly.
 */
#include "Views/Terminal/ClaudeCodeSetupBanner.h"

#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Views/ColourWithAlpha.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ClaudeCodeSetupBanner::ClaudeCodeSetupBanner(Workspace &workspace, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("claudeCodeSetupBanner"));
    auto *glyph = new QLabel(this);
    glyph->setPixmap(SidebarGlyph::pixmap(QStringLiteral("sparkles"), 12, palette().color(QPalette::Highlight),
                                          devicePixelRatioF()));
    auto *title = new QLabel(tr("Let Claude Code in this terminal see your open files and other terminals"), this);
    title->setFont(TerminalPanelFonts::font(title->font(), 11, QFont::Medium));
    auto *detail = new QLabel(tr("Run claude here and it can read what you are editing, and with your approval edit it "
                                 "or run commands in another terminal."),
                              this);
    detail->setFont(TerminalPanelFonts::font(detail->font(), 10));
    // The longer text wraps when the panel is narrow; the stretch given to the texts below leaves
    // the glyph and buttons at their own widths.
    detail->setWordWrap(true);
    QPalette secondary = detail->palette();
    secondary.setColor(QPalette::WindowText, SidebarGlyph::secondary(secondary));
    detail->setPalette(secondary);
    auto *setUp = new QPushButton(tr("Set Up…"), this);
    setUp->setObjectName(QStringLiteral("claudeCodeSetUpButton"));
    // The Terminal menu's command, so that the button and the menu item are one action.
    QAction *command = CommandRegistry::shared().createAction(setUpCommand, &workspace, setUp);
    // The command is looked up once, here, so it must be registered before the banner is made.
    // Without it the button stays disabled and unconnected.
    setUp->setEnabled(command != nullptr);
    if (command)
        connect(setUp, &QPushButton::clicked, command, &QAction::trigger);
    auto *decline = new TerminalHeaderButton(
        QStringLiteral("xmark"), tr("Don’t offer this again — it stays in Terminal ▸ Set Up Claude Code Integration…"), false,
        [&workspace] { workspace.declineClaudeCodeSetup(); }, this);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title);
    texts->addWidget(detail);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(glyph);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(setUp);
    row->addWidget(decline);
}

void ClaudeCodeSetupBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The highlight colour is read at each paint, so the 8% tint follows a change of palette.
    painter.fillRect(rect(), withAlpha(palette().color(QPalette::Highlight), 0.08));
}
