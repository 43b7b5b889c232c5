#include "MenuTest.h"

#include "Core/Window/WindowChrome.h"

#include <QSet>

namespace {

// Every menu title and every item of the menu bar carries a mnemonic (Qt's "&"), as Linux
// desktops have it, and no two items of one menu share one, so that each is reached from the
// keyboard by its letter.
//
// Exempt are the entries of the lists whose titles are data rather than words of the program:
// the recent files and projects, the bookmark tree, the tabs of "Go to Tab", the encodings,
// line endings, languages and themes, the plug-ins and their commands. The fixed items around
// them are not.
class MenuMnemonicsTest : public MenuTest {
protected:
    // The character after the first "&" that is not the literal "&&"; none without one.
    static QChar mnemonicOf(const QString &title)
    {
        for (qsizetype at = title.indexOf(u'&'); at >= 0 && at + 1 < title.size(); at = title.indexOf(u'&', at + 2)) {
            if (title.at(at + 1) != u'&')
                return title.at(at + 1).toLower();
        }
        return {};
    }

    static bool isListEntry(const QString &path, const QAction &action)
    {
        static const QSet<QString> listCommands = {
            QStringLiteral("format.convertEncoding"), QStringLiteral("format.reinterpretEncoding"),
            QStringLiteral("format.convertLineEnding"), QStringLiteral("view.setLanguage"),
            QStringLiteral("view.setLightTheme"), QStringLiteral("view.setDarkTheme")};
        const QString id = MainCommands::commandID(action);
        if (listCommands.contains(id) || id.startsWith(QStringLiteral("view.goToTab")))
            return true;
        // Plug-ins name their submenus and commands; their "&" is shown, not a mnemonic.
        if (id == QStringLiteral("plugins.run") || (path.startsWith(QStringLiteral("Plugins/")) && action.menu()))
            return true;
        // The rebuilt entries run no command: files, projects, bookmarks and their folders.
        for (const char *list : {"File/Open Recent File/", "File/Open Recent Project/", "File/Bookmarks/"}) {
            if (path.startsWith(QString::fromLatin1(list)))
                return id.isEmpty();
        }
        // The languages' initials group them.
        return path.startsWith(QStringLiteral("Language/")) && action.menu();
    }

    // Walks `menu` and its submenus, each opened first as a person would; answers the items
    // checked.
    int walk(QMenu &menu, const QString &path)
    {
        emit menu.aboutToShow();
        int checked = 0;
        QHash<QChar, QString> taken;
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                continue;
            const QString itemPath = path + u'/' + plain(action->text());
            if (action->menu() && !isListEntry(itemPath, *action))
                checked += walk(*action->menu(), itemPath);
            if (isListEntry(itemPath, *action))
                continue;
            ++checked;
            const QChar mnemonic = mnemonicOf(action->text());
            if (mnemonic.isNull()) {
                ADD_FAILURE() << itemPath.toStdString() << " has no mnemonic";
                continue;
            }
            if (taken.contains(mnemonic)) {
                ADD_FAILURE() << itemPath.toStdString() << " shares the mnemonic " << QString(mnemonic).toStdString()
                              << " with " << taken.value(mnemonic).toStdString();
            }
            taken.insert(mnemonic, itemPath);
        }
        emit menu.aboutToHide();
        return checked;
    }

    // The menu bar as a menu of its own: the titles, then every menu below them.
    int walkMenuBar()
    {
        int checked = 0;
        QHash<QChar, QString> taken;
        for (QAction *top : window->menuBar()->actions()) {
            const QString title = plain(top->text());
            const QChar mnemonic = mnemonicOf(top->text());
            EXPECT_FALSE(mnemonic.isNull()) << title.toStdString() << " has no mnemonic";
            EXPECT_FALSE(taken.contains(mnemonic)) << title.toStdString() << " shares its mnemonic";
            taken.insert(mnemonic, title);
            checked += 1 + walk(*top->menu(), title);
        }
        return checked;
    }
};

TEST_F(MenuMnemonicsTest, EveryMenuAndItemHasAMnemonicOfItsOwnInItsMenu)
{
    EXPECT_GE(walkMenuBar(), 110);
}

// The titles that follow the state keep a mnemonic in either state.
TEST_F(MenuMnemonicsTest, TitlesThatFollowTheStateKeepTheirMnemonics)
{
    openFile(QStringLiteral("marked.txt"), "text\n");
    EXPECT_GE(walkMenuBar(), 110);
    WindowChrome &chrome = workspace().chrome();
    chrome.setShowSidebar(!chrome.showSidebar());
    workspace().toggleBookmarkForActiveDocument();
    ASSERT_TRUE(workspace().isBookmarked(workspace().activeDocument()));
    commands().textView()->insertText(QStringLiteral("typed"));
    EXPECT_GE(walkMenuBar(), 110);
}

} // namespace
