#pragma once

// Makes the pictures and animations of the shell (data/ui.qrc) available. The window
// library is static, so its resources are registered on first use.
void ensureShellResources();
