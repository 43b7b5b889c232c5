#pragma once

class CommandRegistry;

// Adds the commands every text view answers to: caret movement and selection, deletion, the
// typing keys (Return, Tab) and the Edit commands (Undo, Redo, Cut, Copy, Paste, Delete,
// Select All), with the keys a Linux text field gives them. They act on the focused
// `TextView`. Adding them again changes nothing.
void registerTextCommands(CommandRegistry &registry);
