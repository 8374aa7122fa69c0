#pragma once

#include "common/Result.h"
#include "session/CommandSurface.h"
#include "session/EditorSession.h"
#include "session/Theme.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QWidget>

class QMenu;
class QToolBox;

namespace trellowind {

class ColorSchemeSource;
struct Command;
struct CommandCall;
class EntryBox;
class ManageListsDialog;
class ThemeAppearance;

class EditorSession;
class HostGrid;
class HostTableModel;
class MemoEditor;
class StatusBar;
class WidgetShell;
class HistoryDialog;

// Sizes of the design, before scaling for the screen.
struct DesignLayout
{
    static constexpr int windowWidth = 659;
    static constexpr int windowHeight = 552;
    static constexpr int paneWidth = 203;
    static constexpr int paneMaxWidth = 205;
    static constexpr int statusHeight = 24;
    static constexpr int rowHeight = 18;
    static constexpr int addressWidth = 114;
    static constexpr int hostWidthAtStart = 500;
    static constexpr int hostWidthLoaded = 1100;
    static constexpr int windowFontPixels = 11;
    static constexpr int gridFontPixels = 12;
};

// ScaleForScreen: above 96 pixels per inch the window is scaled by 96/dpi and the large-font
// constants apply.
struct ScreenScale
{
    bool largeFonts = false;
    double factor = 1.0;
    int scaled(int pixels) const;
};
ScreenScale scaleForDpi(double dpi);

// The main window: the navigation pane, the grid, the hidden text editor and the status bar.
// Its controls are made from the command surface table and bound to the session's control
// states; it holds no state of the editor's own.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<double> dpi; // the screen's, unless a test sets it
        // The desktop's light or dark; none leaves it to the platform theme's palette.
        const ColorSchemeSource* colorScheme = nullptr;
    };

    // `shell` is the session's shell when that is the window's own; tests pass a scripted one
    // to the session and nothing here.
    MainWindow(EditorSession& session, WidgetShell* shell, Options options);
    ~MainWindow() override;

    // Starts up: the session's start-up sequence, with the window's own steps in their place.
    void formCreate();

    // Runs a command; an error goes to ReportErrorAndQuit.
    void run(const std::function<Status()>& command);
    void runCommand(CommandId command);
    // Runs `command` with `call` as every control does: refused with a box while its gate or
    // its control's state forbids it (false then), named in the history, errors shown.
    bool runRegistered(const Command& command, CommandCall& call);
    // The same gate, for a dialog that shows the outcome itself (a mistake in a small dialog
    // stays there): the refusal or the command's own status.
    Status runRegisteredForStatus(CommandId id, CommandCall& call);
    void cycleTheme();
    // Updates the lists (`only`: that one) with the window turning, then shows the report.
    void updateLists(const std::optional<QString>& only);
    // Opens "Manage Lists", made on first use and kept.
    void manageLists();
    ManageListsDialog* listsDialog() const { return m_listsDialog; }
    void showHistory();
    HistoryDialog* historyDialog() const { return m_historyDialog; }

    QToolBox* navigationPane() const { return m_pane; }
    HostGrid* grid() const { return m_grid; }
    StatusBar* statusBar() const { return m_statusBar; }
    MemoEditor* textEditor() const { return m_editor; }
    QMenu* menu(const QString& name) const;
    const ScreenScale& screenScale() const { return m_scale; }
    Theme appliedTheme() const { return m_appliedTheme; }
    bool darkApplied() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSurface();
    void addToPage(const ControlSpec& spec, QWidget* widget);
    void showPage(QWidget* page, bool shown, const QString& caption);
    void shareWindowFontWithPane();
    void showEditor(EditorMode mode);
    void wireEntryBoxes();
    void wireFilterBox();
    // "N of M Lines" in the status bar while a filter is on.
    void showFilterStatus();
    void setTabOrderFromSurface();
    QString headerText(QWidget* page) const;
    void refreshPageHeaders();
    EntryBox* entryBox(ControlId id) const;
    QWidget* makeButton(const ControlSpec& spec);
    void bindControl(ControlId id);
    void bindAll();
    void applyTheme(Theme theme);
    void fillListsMenu();
    void scaleForScreen();
    void layOutGrid();
    void adjustTabs();
    void placeChildren();
    void fitFrameOnScreen();

    EditorSession& m_session;
    WidgetShell* m_shell;
    Options m_options;
    ScreenScale m_scale;
    Theme m_appliedTheme = kDefaultTheme;
    ThemeAppearance* m_appearance = nullptr;
    bool m_themeApplied = false;

    QToolBox* m_pane = nullptr;
    HostGrid* m_grid = nullptr;
    HostTableModel* m_model = nullptr;
    MemoEditor* m_editor = nullptr;
    StatusBar* m_statusBar = nullptr;
    QHash<ControlId, QObject*> m_controls;
    QHash<QString, QMenu*> m_menus;
    QList<QWidget*> m_pages; // in their own order, shown or not
    ManageListsDialog* m_listsDialog = nullptr;
    HistoryDialog* m_historyDialog = nullptr;
    // The grid keeps its distance to all four edges as the window grows.
    QMargins m_gridAnchors;
    int m_rowBeforeFilter = 0; // the shown row that was current before the filter ran again
    bool m_laidOut = false;
};

} // namespace trellowind
