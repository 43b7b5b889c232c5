/*
 * Gives each error code its words and builds the sentence shown to the person. The details are
 * fragments that start in lower case and have no full stop, because `message` sets them between a
 * fixed opening and a fixed ending.
 */
#include "Core/Vault/VaultKeychainError.h"

namespace {

QString detailOf(VaultKeychainError::Code code)
{
    using Code = VaultKeychainError::Code;
    // Without a default, a compiler can warn when a new code has no text here. The empty string
    // after the switch is reached only by a value outside the enumeration.
    switch (code) {
    case Code::noSecretService:
        return u"no Secret Service is running in this session"_qs;
    case Code::keyringLocked:
        return u"the keyring stayed locked"_qs;
    case Code::itemMissing:
        return u"the unlock item for this vault is missing from your keyring"_qs;
    case Code::duplicate:
        return u"an unlock item with this id already exists"_qs;
    case Code::notAVaultKey:
        return u"the unlock item in your keyring is not a vault key"_qs;
    case Code::notRegistered:
        return u"the system has no authentication rule for Halvenor (the polkit action com.halvenor.vault.unlock "
               "is not installed in /usr/share/polkit-1/actions)"_qs;
    case Code::noAuthority:
        return u"the system’s authentication service (polkit) is not running"_qs;
    case Code::cancelled:
        return u"authentication was cancelled"_qs;
    case Code::failed:
        return u"authentication failed"_qs;
    case Code::keyring:
        return u"the keyring refused"_qs;
    }
    return {};
}

} // namespace

VaultKeychainError VaultKeychainError::of(Code code)
{
    return {code, detailOf(code)};
}

VaultKeychainError VaultKeychainError::withDetail(Code code, const QString &detail)
{
    return {code, detail};
}

QString VaultKeychainError::message() const
{
    QString sentence = detail;
    // The detail goes on inside one sentence.
    while (sentence.endsWith(u'.'))
        sentence.chop(1);
    return u"Computer unlock is unavailable: "_qs + sentence + u". Your vault password and recovery key still open this vault."_qs;
}
