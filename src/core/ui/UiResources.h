#pragma once

// Makes the pictures and animations of the windows (data/ui.qrc) available. The window
// library is static, so its resources are registered on first use.
void ensureUiResources();
