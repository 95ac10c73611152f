/*
 * Reports whether Caps Lock, Num Lock and Scroll Lock are on. On Windows it reads each key's
 * toggle state; on X11 it asks the X server for the named keyboard indicators through libX11
 * functions looked up at run time; elsewhere, or when X11 cannot be reached, it gives no answer
 * (nullopt).
 */
#include "platform/ui/KeyboardLocks.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && QT_CONFIG(xcb)
#define CONSOLE_KEYBOARD_X11
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#endif

#if defined(CONSOLE_KEYBOARD_X11)
namespace {

// libX11 is loaded at run time so that the program does not depend on it where Qt
// runs without X.
using Atom = unsigned long;
using InternAtom = Atom (*)(Display *, const char *, int);
using GetNamedIndicator = int (*)(Display *, Atom, int *, int *, void *, int *);

// display stays null unless both functions were found, so a non-null display means the atoms and
// functions are usable.
struct X11Indicators {
    InternAtom internAtom = nullptr;
    GetNamedIndicator getNamedIndicator = nullptr;
    Atom caps = 0, num = 0, scroll = 0;
    Display *display = nullptr;

    bool state(Atom name) const
    {
        int on = 0;
        // True only when the call succeeds and the indicator is lit.
        return getNamedIndicator(display, name, nullptr, &on, nullptr, nullptr) && on;
    }
};

X11Indicators *x11Indicators()
{
    static X11Indicators indicators;
    static bool tried = false;
    // The lookup runs once per process; a failed attempt is not retried, and later calls reuse the
    // result.
    if (!tried) {
        tried = true;
        auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        // libX11 is opened only when Qt runs on X11 with a display.
        void *lib = x11 && x11->display() ? dlopen("libX11.so.6", RTLD_LAZY) : nullptr;
        if (lib) {
            indicators.internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
            indicators.getNamedIndicator = reinterpret_cast<GetNamedIndicator>(dlsym(lib, "XkbGetNamedIndicator"));
        }
        if (indicators.internAtom && indicators.getNamedIndicator) {
            indicators.display = x11->display();
            indicators.caps = indicators.internAtom(indicators.display, "Caps Lock", 0);
            indicators.num = indicators.internAtom(indicators.display, "Num Lock", 0);
            indicators.scroll = indicators.internAtom(indicators.display, "Scroll Lock", 0);
        }
    }
    return indicators.display ? &indicators : nullptr;
}

}  // namespace
#endif

std::optional<KeyboardLocks> keyboardLocks()
{
#if defined(Q_OS_WIN)
    // The low bit of GetKeyState is the key's toggle state.
    return KeyboardLocks{(GetKeyState(VK_CAPITAL) & 1) != 0, (GetKeyState(VK_NUMLOCK) & 1) != 0,
                         (GetKeyState(VK_SCROLL) & 1) != 0};
#elif defined(CONSOLE_KEYBOARD_X11)
    if (const X11Indicators *x11 = x11Indicators())
        return KeyboardLocks{x11->state(x11->caps), x11->state(x11->num), x11->state(x11->scroll)};
    return std::nullopt;
#else
    return std::nullopt;
#endif
}
