#pragma once

#include <QFrame>

// What the model proxy is and where to get it, in a pop-up beside the status bar's badge when
// no proxy program is installed. Closes the platform's way, with a click outside or Escape,
// and is then gone.
class ModelProxyExplanation : public QFrame {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 340;
    static constexpr int padding = 16;
    // The installer's project page, behind "Get EasyCLIProxyAPI".
    static constexpr const char *installerAddress = "https://github.com/EasyCLIProxyAPI/EasyCLIProxyAPI";

    explicit ModelProxyExplanation(QWidget *parent);

    // Opens above `anchor` (below it when there is no room above), inside its screen.
    void showBeside(const QWidget &anchor);
};
