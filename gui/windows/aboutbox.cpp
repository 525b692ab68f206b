// The start-up box (with its changing status line) and the modal About box.
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "gui/windows/basewin.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "messages/msgnames.h"

#include <cstdio>

namespace {

// Builds one window for two uses. For start-up, ciDoAboutBox returns the box at once, and the
// caller changes its status line and has to delete it. For About, it waits in the event loop until
// the OK button sets done, then deletes the box and returns null. The constructor does the whole
// layout, and the destructor hides the window before deleting it.
constexpr const char* PLATFORM_CODE = "Linux";

class DAboutBox : public DAboutDialog {
public:
    explicit DAboutBox(bool modal);
    ~DAboutBox() override;
    void ciSetStatusLine(const char* text) override;

    DBaseWindow* window = nullptr;
    MotifLabel*  status = nullptr;
    int          done = 0;

    // Only sets the flag that ciDoAboutBox waits for, so the box is not deleted while its own
    // button callback is still running.
    static void exit_cb(Widget, void* data, void*) { static_cast<DAboutBox*>(data)->done = 1; }
};

DAboutBox::DAboutBox(bool modal)
{
    MotifApplication* app = gSoup.application;
    window = new DBaseWindow(nullptr, app, "DBaseWindow");
    // status stays null on this path, and ciSetStatusLine then does nothing.
    if (!window || !window->_widget) return;
    MotifLineForm* form = window->getForm();
    MotifLineForm* row = new MotifLineForm(form, "aboutrow", 'R', 0);
    *form += row;
    auto* icon = new MotifIcon(row, "splash", "qivsplsh", app);
    *row += icon;
    row->addSpace(8);
    MotifLineForm* lines = new MotifLineForm(row, "aboutlines", 'C', 8);
    *row += lines;
    const char* texts[] = {"Oryx", "Backup/Archive", "Version 3", "",
                           "The graphical client of the Oryx backup service.",
                           "Copies files to the server and brings them back."};
    // The empty fourth text is shown as one blank, which leaves a spacer line between the version
    // and the description.
    for (const char* t : texts) *lines += new MotifLabel(lines, "aboutline", t[0] ? t : " ", 'L');
    lines->addSeparator('S');
    // The start-up form begins with blanks, to be replaced by ciSetStatusLine. The modal form
    // shows "Version 3, Release 1, Level 0.8  (Linux)".
    char line[128] = "      ";
    if (modal) std::snprintf(line, sizeof line, "Version %d, Release %d, Level %d.%d  (%s)", 3, 1, 0, 8, PLATFORM_CODE);
    status = new MotifLabel(lines, "statusline", line, 'L');
    *lines += status;
    // Arranged from the inside out, so that each outer form finds its contents already laid out.
    lines->Arrange(-2);
    row->Arrange(-2);
    form->setBorderAndMargin(0, 8);
    form->Arrange(-2);
    if (modal) {
        window->getActionArea()->AddButton("ok-button", MSG_WIN_OK, exit_cb, this, 1);
        window->getActionArea()->setDefaultButton(0);
        window->getActionArea()->Arrange();
        window->setApplicationModal();
        window->setTitel(MSG_WIN_ABOUT_TITLE);
    } else {
        window->setTitel("Oryx Startup");
    }
    window->setWMStyle(0, 0, 0, 0);
    // Both uses share this geometry name and so the remembered place. The size is not read back,
    // as the two forms differ in content.
    window->manageAtPosition("InitialBox");
}

DAboutBox::~DAboutBox()
{
    if (window) {
        window->ciHideWindow();
        delete window;
    }
}

void DAboutBox::ciSetStatusLine(const char* text)
{
    if (!status) return;
    status->setLabel(text ? text : "");
    if (gSoup.application) gSoup.application->Update(1);
}

}   // namespace

DAboutDialog* DAboutDialog::ciDoAboutBox(bool about)
{
    auto* box = new DAboutBox(about);
    if (!about) return box;
    // The wait reads done through its address, so the box must exist until it returns.
    if (gSoup.application) gSoup.application->ProcessEventAndWaitFor(&box->done);
    delete box;
    return nullptr;
}
