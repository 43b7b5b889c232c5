/*
 * Maps symbol names to icons through a fixed sorted table that pairs each name with an icon-theme
 * name or an empty string. Lookups go through find, a binary search; icon and glyph then choose
 * between the desktop theme and a drawing in the bundled resources. Those resources must be
 * registered before a drawing is loaded, which fallbackPath and applicationIcon see to themselves.
 * The table is constant, so the state that changes is the once-only registration and the set of
 * unknown names already reported.
 */
#include "Platform/Icons.h"

#include "Platform/AppIdentity.h"
#include "Platform/LogCategories.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <array>
#include <mutex>

// The resources live in a static library; naming their initialiser keeps the linker from
// dropping them. It must be declared outside any namespace.
static void registerBundledResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// A row of the table. Both strings are literals, so a row can be built at compile time and
// pointers to it stay valid for the whole run.
struct Symbol {
    const char *name;
    // Freedesktop icon-naming name, or empty where no theme is expected to have one.
    const char *themeName;
};

// Sorted by name, for the binary search in `find`.
constexpr std::array symbols = std::to_array<Symbol>({
    {"apple.terminal", "utilities-terminal"},
    {"arrow.2.squarepath", "edit-find-replace"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down.circle", ""},
    {"arrow.down.right.and.arrow.up.left", "view-restore"},
    {"arrow.left", "go-previous"},
    {"arrow.left.arrow.right", ""},
    {"arrow.right", "go-next"},
    {"arrow.triangle.branch", ""},
    {"arrow.turn.down.left", ""},
    {"arrow.up.circle.fill", "go-up"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"bolt", "weather-storm"},
    {"bolt.fill", "weather-storm"},
    {"bookmark", "bookmark-new"},
    {"bookmark.fill", "user-bookmarks"},
    {"bookmark.slash", ""},
    {"checkmark", "object-select"},
    {"checkmark.circle", ""},
    {"checkmark.circle.fill", ""},
    {"checkmark.seal.fill", ""},
    {"checkmark.square.fill", ""},
    {"chevron.down", "go-down"},
    {"chevron.left", "go-previous"},
    {"chevron.left.forwardslash.chevron.right", ""},
    {"chevron.right", "go-next"},
    {"chevron.up", "go-up"},
    {"circle", ""},
    {"circle.fill", ""},
    {"clock", ""},
    {"cube", ""},
    {"decrease.indent", "format-indent-less"},
    {"doc", "text-x-generic"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.plaintext", "text-x-generic"},
    {"doc.questionmark", ""},
    {"doc.richtext", ""},
    {"doc.text", "text-x-generic"},
    {"doc.text.magnifyingglass", "document-preview"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"ellipsis.circle", ""},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"eye", "view-reveal"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-new"},
    {"folder.fill", "folder-open"},
    {"function", ""},
    {"gearshape", "preferences-system"},
    {"globe", ""},
    {"hand.raised", "action-unavailable"},
    {"increase.indent", "format-indent-more"},
    {"info.circle", "dialog-information"},
    {"link", "insert-link"},
    {"list.bullet", "view-list"},
    {"list.bullet.indent", "format-indent-more"},
    {"lock", "changes-prevent"},
    {"lock.open", "changes-allow"},
    {"lock.shield", "security-high"},
    {"magnifyingglass", "edit-find"},
    {"map", ""},
    {"network", "network-wired"},
    {"network.slash", "network-offline"},
    {"number", ""},
    {"paintpalette", "preferences-desktop-theme"},
    {"paragraphsign", ""},
    {"pencil", "document-edit"},
    {"photo", "image-x-generic"},
    {"play.circle", "media-playback-start"},
    {"play.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"puzzlepiece", "application-x-addon"},
    {"puzzlepiece.extension", "application-x-addon"},
    {"rectangle.bottomthird.inset.filled", ""},
    {"rectangle.dashed", ""},
    {"rectangle.split.1x2", ""},
    {"rectangle.split.2x1", ""},
    {"rectangle.split.3x1", ""},
    {"scissors", "edit-cut"},
    {"shippingbox", "package-x-generic"},
    {"sidebar.left", "view-sidebar-start"},
    {"sidebar.right", "view-sidebar-end"},
    {"slider.horizontal.3", "preferences-system"},
    {"sparkle", ""},
    {"sparkles", ""},
    {"sparkles.slash", ""},
    {"square", ""},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.up", "document-send"},
    {"square.grid.2x2", "view-grid"},
    {"star", "starred"},
    {"stop.circle", "media-playback-stop"},
    {"stop.circle.fill", "media-playback-stop"},
    {"stop.fill", "media-playback-stop"},
    {"tablecells", "x-office-spreadsheet"},
    {"tag", ""},
    {"terminal", "utilities-terminal"},
    {"text.alignleft", "format-justify-left"},
    {"text.bubble", ""},
    {"text.cursor", ""},
    {"trash", "user-trash"},
    {"wrench.and.screwdriver", "applications-engineering"},
    {"xmark", "window-close"},
    {"xmark.circle", ""},
    {"xmark.circle.fill", ""},
});

// A row out of order would make the binary search miss names that are in the table, so it stops
// the build instead. The order is by bytes, as in `find`: "arrow.2.squarepath" comes before
// "arrow.clockwise" because digits precede letters.
static_assert(std::ranges::is_sorted(symbols, [](const Symbol &left, const Symbol &right) {
    return std::string_view(left.name) < std::string_view(right.name);
}));

// Returns a pointer into the table, which the caller must not free, or null for an unknown name.
// The match is exact, including case.
const Symbol *find(const QString &name)
{
    const QByteArray key = name.toUtf8();
    const auto found = std::ranges::lower_bound(symbols, std::string_view(key.constData(), key.size()),
                                                {}, [](const Symbol &symbol) {
                                                    return std::string_view(symbol.name);
                                                });
    // lower_bound gives the first name not less than the key, which need not be equal: "bookmarks"
    // lands on "checkmark", and "zebra" lands past the end.
    if (found == symbols.end() || std::string_view(found->name) != std::string_view(key.constData(), key.size()))
        return nullptr;
    return &*found;
}

// Can be called from several threads; later callers wait until a registration under way has
// finished.
void registerResourcesOnce()
{
    static std::once_flag registered;
    std::call_once(registered, registerBundledResources);
}

void reportUnknownOnce(const QString &name)
{
    // The mutex guards the set, since function statics are shared by all callers. The set keeps
    // every unknown name it has met until the process ends.
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker lock(&mutex);
    if (reported.contains(name))
        return;
    reported.insert(name);
    qCDebug(lcIcons) << "Icons: no icon for the symbol" << name;
}

} // namespace

namespace Icons {

QIcon icon(const QString &symbolName)
{
    const Symbol *symbol = find(symbolName);
    if (!symbol) {
        reportUnknownOnce(symbolName);
        return {};
    }
    // Made before the theme is asked, because it serves both as the result for symbols without a
    // theme name and as the fallback for the others.
    const QIcon bundled(fallbackPath(symbolName));
    if (*symbol->themeName == '\0')
        return bundled;
    return QIcon::fromTheme(QString::fromLatin1(symbol->themeName), bundled);
}

QIcon glyph(const QString &symbolName)
{
    const Symbol *symbol = find(symbolName);
    // Unlike `icon`, this reports nothing for an unknown name. It takes the bundled generic
    // drawing directly, without trying the theme's icon for that symbol.
    if (!symbol)
        return QIcon(fallbackPath(genericSymbol));
    const QIcon bundled(fallbackPath(symbolName));
    QString name = QString::fromLatin1(symbol->themeName);
    if (name.isEmpty())
        return bundled;
    // Full-colour theme icons turn into blots when tinted; only the symbolic ones keep shape.
    if (!name.endsWith(QStringLiteral("-symbolic")))
        name += QStringLiteral("-symbolic");
    // The theme is asked for the symbolic name only; if it lacks that, the bundled drawing is
    // used, even where the theme has a full-colour icon under the plain name.
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : bundled;
}

QStringList knownSymbols()
{
    QStringList names;
    names.reserve(qsizetype(symbols.size()));
    // The names come out in table order, sorted by bytes, and include symbols that have no theme
    // name.
    for (const Symbol &symbol : symbols)
        names.append(QString::fromLatin1(symbol.name));
    return names;
}

bool isKnown(const QString &symbolName)
{
    return find(symbolName) != nullptr;
}

QString themeName(const QString &symbolName)
{
    const Symbol *symbol = find(symbolName);
    // An empty result has two causes, an unknown symbol or an empty theme name in its row; isKnown
    // tells them apart.
    return symbol ? QString::fromLatin1(symbol->themeName) : QString();
}

QString fallbackPath(const QString &symbolName)
{
    // Registering here means that whoever gets a path from this function can load it at once. The
    // path is built for any name, whether the table knows it or not.
    registerResourcesOnce();
    return QStringLiteral(":/icons/fallback/") + symbolName + QStringLiteral(".svg");
}

QIcon applicationIcon()
{
    // Needed here as well, because the program's own drawing lies outside the fallback folder and
    // its path does not come from fallbackPath.
    registerResourcesOnce();
    return QIcon::fromTheme(QString::fromLatin1(AppIdentity::applicationId),
                            QIcon(QStringLiteral(":/icons/com.halvenor.editor.svg")));
}

} // namespace Icons
