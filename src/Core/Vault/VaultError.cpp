/*
 * Builds vault errors, pairing a code with the text the user sees. The text is either looked up
 * from the code or handed in by the caller, and the code is kept in both cases so that callers can
 * still branch on it.
 */
#include "Core/Vault/VaultError.h"

namespace {

QString fixedMessage(VaultError::Code code)
{
    using Code = VaultError::Code;
    // No default label, so a compiler can warn when a new code has no message here.
    switch (code) {
    case Code::invalid:
        return u"This vault is damaged or uses an unsupported format."_qs;
    case Code::credential:
        return u"Could not unlock the vault. Check your password or recovery key; the file may also be damaged."_qs;
    case Code::password:
        return u"Use a vault password of at least 12 characters."_qs;
    // The limits in these messages are plain text and must be changed together with the constants
    // in `VaultCrypto`: 5 MiB is its 5,242,880.
    case Code::tooLarge:
        return u"This version supports up to 5 MiB of text across all of a vault's documents."_qs;
    case Code::conflict:
        return u"The vault changed outside Halvenor. Save an encrypted backup of your changes before reopening it."_qs;
    case Code::random:
        return u"Could not generate a secure encryption key."_qs;
    case Code::fileTooLarge:
        return u"This vault file is larger than the 8 MiB this version can open."_qs;
    case Code::passwordTooLong:
        return u"Use a vault password of at most 4,096 bytes."_qs;
    case Code::missingData:
        return u"The data couldn’t be read because it is missing."_qs;
    case Code::badData:
        return u"The data couldn’t be read because it isn’t in the correct format."_qs;
    case Code::cipher:
        return u"The vault’s encrypted data could not be opened: it was damaged or changed."_qs;
    case Code::file:
        return u"The vault file could not be written."_qs;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

VaultError VaultError::of(Code code)
{
    return VaultError {code, fixedMessage(code)};
}

VaultError VaultError::withMessage(Code code, const QString &message)
{
    return VaultError {code, message};
}
