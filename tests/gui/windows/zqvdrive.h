// Driving zqv from outside as a person would: its widget probe read back,
// clicks, keys and typing through xdotool on the test's display, and the
// window manager's close request sent as a client message.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ProbeWidget {
    int           depth = 0;
    std::string   name, cls;
    unsigned long window = 0;
    int           x = 0, y = 0, width = 0, height = 0;
    bool          managed = false, sensitive = false, viewable = false;
    std::string   text;
};

class ZqvDriver {
public:
    ZqvDriver(std::string display, std::string probeFile)
        : display_(std::move(display)), probe_(std::move(probeFile)) {}

    std::vector<ProbeWidget> widgets() const;
    // The first viewable widget of that name (and class, when given).
    bool find(const std::string& name, ProbeWidget* out, const std::string& cls = "") const;
    // Waits (at most seconds) until pred holds for the probe's widgets.
    bool waitFor(const std::function<bool(const std::vector<ProbeWidget>&)>& pred, int seconds = 20) const;
    // Waits for a viewable widget of that name; its record.
    bool waitWidget(const std::string& name, ProbeWidget* out = nullptr, int seconds = 20,
                    const std::string& cls = "") const;
    // Waits until a viewable label or button shows text containing part.
    bool waitText(const std::string& part, ProbeWidget* out = nullptr, int seconds = 20) const;
    bool gone(const std::string& name, int seconds = 20) const;

    bool click(const ProbeWidget& w) const;
    bool type(const std::string& text) const;
    bool key(const std::string& keys) const;
    // Sends WM_DELETE_WINDOW to the shell window holding w.
    bool closeWindow(const ProbeWidget& shell) const;
    // The top-level shell (XmDialogShell) record of a viewable window named name.
    bool shellOf(const std::string& name, ProbeWidget* out) const;

    std::string dump() const;

private:
    int xdotool(const std::string& args) const;
    std::string display_, probe_;
};
