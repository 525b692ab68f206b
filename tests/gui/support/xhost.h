// A top-level shell of a fixed size for GUI tests, with a component on it
// that components can be built under; destroyed with its whole tree.
#pragma once
#include "tests/gui/support/xinput.h"

#include <X11/Shell.h>

class ZqxHost {
public:
    ZqxHost(MotifApplication* app, const char* name, int width, int height) : app_(app), parent_(name)
    {
        Arg args[3];
        int n = 0;
        if (width > 0) { XtSetArg(args[n], XmNwidth, (Dimension)width); ++n; }
        if (height > 0) { XtSetArg(args[n], XmNheight, (Dimension)height); ++n; }
        XtSetArg(args[n], XmNallowShellResize, False); ++n;
        shell_ = XtAppCreateShell(name, "ZqxHost", topLevelShellWidgetClass, app->display, args, n);
        parent_.setWidget(shell_);
    }
    ~ZqxHost()
    {
        parent_.setWidget(nullptr);
        XtDestroyWidget(shell_);
        zqxPump(app_);
    }
    MotifComponent* parent() { return &parent_; }
    Widget shell() const { return shell_; }
    // Realised and shown; false when it did not become viewable in time.
    bool show()
    {
        XtRealizeWidget(shell_);
        return zqxWaitViewable(app_, shell_);
    }

    ZqxHost(const ZqxHost&) = delete;
    ZqxHost& operator=(const ZqxHost&) = delete;

private:
    MotifApplication* app_;
    MotifComponent    parent_;
    Widget            shell_;
};

struct ZqxGeometry {
    int x, y, width, height;
    bool operator==(const ZqxGeometry& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Read back as the toolkit types, not as int.
inline ZqxGeometry zqxGeometry(Widget w)
{
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
    return ZqxGeometry{x, y, width, height};
}

inline std::ostream& operator<<(std::ostream& os, const ZqxGeometry& g)
{
    return os << "(" << g.x << "," << g.y << " " << g.width << "x" << g.height << ")";
}
