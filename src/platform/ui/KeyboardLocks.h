#pragma once

#include <optional>

struct KeyboardLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The keyboard's lock states, or nullopt where the platform cannot tell them
// (Wayland, the offscreen platform).
std::optional<KeyboardLocks> keyboardLocks();
