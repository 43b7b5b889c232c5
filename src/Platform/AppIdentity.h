#pragma once

class QCoreApplication;

// The names by which the desktop knows the program: the user-defaults domain, the desktop
// entry, the single-instance channel and the folders of its own files all derive from these.
namespace AppIdentity {

inline constexpr char applicationId[] = "com.halvenor.editor";
inline constexpr char displayName[] = "Halvenor";

// Application name, organisation and desktop file name, so that Qt's own paths and the
// window manager agree with ours.
void applyTo(QCoreApplication &app);

} // namespace AppIdentity
