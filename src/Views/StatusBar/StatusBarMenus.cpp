/*
 * Builds the menus' items from the shared language registry and the lists of encodings and line
 * endings. Each item carries its own copy of the callback and of the value it stands for, so a
 * choice needs nothing from the fill call that made it.
 */
#include "Views/StatusBar/StatusBarMenus.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Workspace/FormatChoices.h"
#include "Views/PlainText.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("StatusBarMenus", text);
}

// An item titled `title` as it stands, running `run` when chosen.
void addItem(QMenu &menu, const QString &title, std::function<void()> run)
{
    // The menu is the connection's context object, so the connection ends when the menu is
    // destroyed.
    QObject::connect(menu.addAction(PlainText::menuTitle(title)), &QAction::triggered, &menu, std::move(run));
}

void addEncodings(QMenu &menu, const std::function<void(const TextEncoding &)> &choose)
{
    // Both captures are copies, as the loop's reference and the caller's callback may be gone by
    // the time an item is chosen.
    for (const TextEncoding &encoding : TextEncoding::all())
        addItem(menu, encoding.name, [choose, encoding] { choose(encoding); });
}

} // namespace

namespace StatusBarMenus {

QString lineEndingLabel(LineEnding lineEnding)
{
    switch (lineEnding) {
    case LineEnding::lf:
        return tr("Unix (LF)");
    case LineEnding::crlf:
        return tr("Windows (CRLF)");
    case LineEnding::cr:
        return tr("Mac (CR)");
    }
    // Reached only by a value outside the three enumerators; the label is then a null string.
    return {};
}

void fillLanguages(QMenu &menu, const std::function<void(const LanguageDefinition &)> &choose)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    addItem(menu, tr("Normal Text"), [choose, plain = registry.plainText()] { choose(plain); });
    menu.addSeparator();
    for (const LanguageRegistry::Group &group : registry.groupedByInitial()) {
        QMenu *submenu = menu.addMenu(PlainText::menuTitle(group.initial));
        // The items belong to the submenu, which `menu` owns in turn, so clearing or deleting the
        // outer menu needs no extra step here.
        for (const LanguageDefinition &language : group.languages)
            addItem(*submenu, language.name, [choose, language] { choose(language); });
    }
}

void fillLineEndings(QMenu &menu, const std::function<void(LineEnding)> &choose)
{
    for (LineEnding lineEnding : LineEndings::allCases)
        addItem(menu, FormatChoices::lineEndingTitle(lineEnding), [choose, lineEnding] { choose(lineEnding); });
}

void fillEncodings(QMenu &menu, const std::function<void(const TextEncoding &)> &convert,
                   const std::function<void(const TextEncoding &)> &reinterpret)
{
    // Both lists hold the same encodings under the same names; only the callback and the section
    // heading tell them apart.
    addEncodings(menu, convert);
    menu.addSection(tr("Reinterpret as"));
    addEncodings(menu, reinterpret);
}

} // namespace StatusBarMenus
