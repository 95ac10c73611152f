#pragma once

class QtUiServices;

namespace operators {

// Plugs the console operators' windows into the program: the operator password prompt
// and the windows of the 控制台管理 menu (操作员管理, 操作员修改口令). The login window
// (Tw_User_Login::run) is the main window's, given to it by the program.
void installOperatorWindows(QtUiServices &services);
// Only the window classes, for a main window made elsewhere (tests).
void registerOperatorWindows();

}  // namespace operators
