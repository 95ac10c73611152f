#pragma once

class Tw_Console_Main;
class QtUiServices;

namespace operators {

// Plugs the console operators' windows into the program: the login at the main window's
// first paint and after logout, the operator password prompt, and the windows of the
// 控制台管理 menu (操作员管理, 操作员修改口令).
void installOperatorWindows(Tw_Console_Main &mainWindow, QtUiServices &services);
// Only the window classes, for a main window made elsewhere (tests).
void registerOperatorWindows();

}  // namespace operators
