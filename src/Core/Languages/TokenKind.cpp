/*
 * Gives each token kind its name as a view of a string literal, so nothing is allocated and the
 * result stays valid for the whole run.
 */
#include "Core/Languages/TokenKind.h"

namespace TokenKinds {

QLatin1StringView name(TokenKind kind)
{
    // Leaving out a default label lets compilers warn when a new enumerator has no case here.
    switch (kind) {
    case TokenKind::plain: return QLatin1StringView("plain");
    case TokenKind::comment: return QLatin1StringView("comment");
    case TokenKind::string: return QLatin1StringView("string");
    case TokenKind::character: return QLatin1StringView("character");
    case TokenKind::number: return QLatin1StringView("number");
    case TokenKind::keyword: return QLatin1StringView("keyword");
    case TokenKind::keyword2: return QLatin1StringView("keyword2");
    case TokenKind::type: return QLatin1StringView("type");
    case TokenKind::function: return QLatin1StringView("function");
    case TokenKind::preprocessor: return QLatin1StringView("preprocessor");
    case TokenKind::op: return QLatin1StringView("op");
    case TokenKind::tag: return QLatin1StringView("tag");
    case TokenKind::attribute: return QLatin1StringView("attribute");
    case TokenKind::value: return QLatin1StringView("value");
    case TokenKind::heading: return QLatin1StringView("heading");
    case TokenKind::inserted: return QLatin1StringView("inserted");
    case TokenKind::deleted: return QLatin1StringView("deleted");
    }
    // A value outside the enumeration, such as one made by a cast, ends here with an empty view.
    return QLatin1StringView();
}

} // namespace TokenKinds
