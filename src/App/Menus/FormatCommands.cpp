#include "App/Menus/FormatCommands.h"

#include "App/MainCommands.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Workspace/FormatChoices.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct FormatCommandsText {
    Q_DECLARE_TR_FUNCTIONS(FormatCommands)
};

// Each item finds the window in front and its document when chosen, so that a menu built for
// one window acts on whichever is in front; without a document the choices change nothing.
void addEncodingItems(MainCommands &commands, QMenu &encoding)
{
    for (const TextEncoding &entry : TextEncoding::all())
        commands.addItem(encoding, entry.name, {}, MainCommands::always(), [&commands, entry] {
            FormatChoices::convertEncoding(commands.activeDocument(), entry);
        });
    encoding.addSeparator();
    QMenu *reinterpret = commands.addSubmenu(encoding, FormatCommandsText::tr("Reinterpret As"));
    for (const TextEncoding &entry : TextEncoding::all())
        commands.addItem(*reinterpret, entry.name, {}, MainCommands::always(), [&commands, entry] {
            FormatChoices::reinterpret(commands.current(), commands.activeDocument(), entry);
        });
    encoding.addSeparator();
    QMenu *lineEndings = commands.addSubmenu(encoding, FormatCommandsText::tr("Convert Line Endings"));
    for (const LineEnding lineEnding : LineEndings::allCases)
        commands.addItem(*lineEndings, FormatChoices::lineEndingTitle(lineEnding), {}, MainCommands::always(),
                         [&commands, lineEnding] {
                             FormatChoices::convertLineEnding(commands.activeDocument(), lineEnding);
                         });
}

void addLanguageItem(MainCommands &commands, QMenu &menu, const QString &title, const LanguageDefinition &language)
{
    commands.addItem(menu, title, {}, MainCommands::always(), [&commands, language] {
        FormatChoices::setLanguage(commands.current(), commands.activeDocument(), language);
    });
}

void addLanguageItems(MainCommands &commands, QMenu &menu)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    addLanguageItem(commands, menu, FormatCommandsText::tr("Normal Text"), registry.plainText());
    menu.addSeparator();
    for (const LanguageRegistry::Group &group : registry.groupedByInitial()) {
        QMenu *submenu = commands.addSubmenu(menu, group.initial);
        for (const LanguageDefinition &language : group.languages)
            addLanguageItem(commands, *submenu, language.name, language);
    }
}

} // namespace

namespace FormatCommands {

void addMenus(MainCommands &commands, QMenu &encoding, QMenu &language)
{
    addEncodingItems(commands, encoding);
    addLanguageItems(commands, language);
}

} // namespace FormatCommands
