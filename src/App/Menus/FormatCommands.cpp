#include "App/Menus/FormatCommands.h"

#include "App/MainCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Workspace/FormatChoices.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct FormatCommandsText {
    Q_DECLARE_TR_FUNCTIONS(FormatCommands)
};

// A command for every entry of one list, which it takes by its identity; without a document,
// or for an identity no entry has, it changes nothing.
Command listCommand(const char *id, const char *title, std::function<void(Workspace &, const QVariant &)> perform)
{
    return Command::withArgument<Workspace>(QString::fromLatin1(id), FormatCommandsText::tr(title), std::move(perform));
}

// A checkmark on the entry of a list that the active document holds now: `held` names that
// entry's identity; without a document nothing is checked.
Command checkingHeld(Command command, std::function<QString(const EditorDocument &)> held)
{
    return command.checkEntryWhen<Workspace>([held = std::move(held)](const Workspace &workspace, const QVariant &id) {
        const EditorDocument *document = workspace.activeDocument();
        return document && held(*document) == id.toString();
    });
}

QString heldEncoding(const EditorDocument &document)
{
    return document.encoding().id;
}

QString heldLineEnding(const EditorDocument &document)
{
    return LineEndings::rawValue(document.lineEnding());
}

QString heldLanguage(const EditorDocument &document)
{
    return document.language().id;
}

void withEncoding(const QVariant &id, const std::function<void(const TextEncoding &)> &perform)
{
    if (const std::optional<TextEncoding> encoding = TextEncoding::encoding(id.toString()))
        perform(*encoding);
}

void convertActiveEncoding(Workspace &workspace, const QVariant &id)
{
    withEncoding(id, [&workspace](const TextEncoding &encoding) {
        FormatChoices::convertEncoding(workspace.activeDocument(), encoding);
    });
}

void reinterpretActive(Workspace &workspace, const QVariant &id)
{
    withEncoding(id, [&workspace](const TextEncoding &encoding) {
        FormatChoices::reinterpret(workspace, workspace.activeDocument(), encoding);
    });
}

void convertActiveLineEnding(Workspace &workspace, const QVariant &raw)
{
    if (const std::optional<LineEnding> lineEnding = LineEndings::fromRawValue(raw.toString()))
        FormatChoices::convertLineEnding(workspace.activeDocument(), *lineEnding);
}

// The plain text may be the built-in one, which the registry does not list.
std::optional<LanguageDefinition> languageWithID(const QString &id)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    LanguageDefinition plainText = registry.plainText();
    if (id == plainText.id)
        return plainText;
    return registry.language(id);
}

void setActiveLanguage(Workspace &workspace, const QVariant &id)
{
    if (const std::optional<LanguageDefinition> language = languageWithID(id.toString()))
        FormatChoices::setLanguage(workspace, workspace.activeDocument(), *language);
}

// Each item finds the window in front and its document when chosen, so that a menu built for
// one window acts on whichever is in front; without a document the choices change nothing.
void addEncodingItems(MainCommands &commands, QMenu &encoding)
{
    for (const TextEncoding &entry : TextEncoding::all())
        commands.addCommand(encoding, QStringLiteral("format.convertEncoding"),
                            MainCommands::CommandItem().titled(entry.name).withArgument(entry.id));
    encoding.addSeparator();
    QMenu *reinterpret = commands.addSubmenu(encoding, FormatCommandsText::tr("&Reinterpret As"));
    for (const TextEncoding &entry : TextEncoding::all())
        commands.addCommand(*reinterpret, QStringLiteral("format.reinterpretEncoding"),
                            MainCommands::CommandItem().titled(entry.name).withArgument(entry.id));
    encoding.addSeparator();
    QMenu *lineEndings = commands.addSubmenu(encoding, FormatCommandsText::tr("Convert &Line Endings"));
    for (const LineEnding lineEnding : LineEndings::allCases)
        commands.addCommand(*lineEndings, QStringLiteral("format.convertLineEnding"),
                            MainCommands::CommandItem()
                                .titled(FormatChoices::lineEndingTitle(lineEnding))
                                .withArgument(LineEndings::rawValue(lineEnding)));
}

void addLanguageItem(MainCommands &commands, QMenu &menu, const QString &title, const LanguageDefinition &language)
{
    commands.addCommand(menu, QStringLiteral("view.setLanguage"),
                        MainCommands::CommandItem().titled(title).withArgument(language.id));
}

void addLanguageItems(MainCommands &commands, QMenu &menu)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    addLanguageItem(commands, menu, FormatCommandsText::tr("Normal Text"), registry.plainText());
    menu.addSeparator();
    for (const LanguageRegistry::Group &group : registry.groupedByInitial()) {
        // The initial is the group's mnemonic, so that a letter typed goes to its languages.
        const bool typable = !group.initial.isEmpty() && group.initial.front().isLetterOrNumber();
        QMenu *submenu = commands.addSubmenu(menu, typable ? u'&' + group.initial : group.initial);
        for (const LanguageDefinition &language : group.languages)
            addLanguageItem(commands, *submenu, language.name, language);
    }
}

} // namespace

namespace FormatCommands {

void registerCommands(CommandRegistry &registry)
{
    registry.add(checkingHeld(listCommand("format.convertEncoding", "Convert Encoding", convertActiveEncoding), heldEncoding));
    registry.add(checkingHeld(listCommand("format.reinterpretEncoding", "Reinterpret As", reinterpretActive),
                              heldEncoding));
    registry.add(checkingHeld(listCommand("format.convertLineEnding", "Convert Line Endings", convertActiveLineEnding),
                              heldLineEnding));
    registry.add(checkingHeld(listCommand("view.setLanguage", "Language", setActiveLanguage), heldLanguage));
}

void addMenus(MainCommands &commands, QMenu &encoding, QMenu &language)
{
    addEncodingItems(commands, encoding);
    addLanguageItems(commands, language);
}

} // namespace FormatCommands
